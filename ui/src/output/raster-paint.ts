// The canvas painter of sheet layouts: draws the items as they are, knowing no rule of its own.
import { fontText, type LayoutItem } from "./layout-items.ts";

/** What items refer to: the run's decoded pictures and its background, and the page size. */
export interface PaintResources {
  picture(id: string): CanvasImageSource | null;
  background: CanvasImageSource | null;
  pageWidthPx: number;
  pageHeightPx: number;
}

/**
 * Rectangles with their edges on whole device pixels, for a context that is not turned. A rectangle
 * thinner than a pixel keeps one, so no bar or module vanishes at a small scale.
 */
function fillSnapped(ctx: CanvasRenderingContext2D, rects: number[]): boolean {
  const t = ctx.getTransform();
  if (Math.abs(t.b) > 1e-9 || Math.abs(t.c) > 1e-9) return false;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.beginPath();
  for (let i = 0; i + 3 < rects.length; i += 4) {
    const [x, y, w, h] = [rects[i], rects[i + 1], rects[i + 2], rects[i + 3]];
    if (!(w > 0 && h > 0)) continue;
    let x0 = Math.round(t.a * x + t.e);
    let x1 = Math.round(t.a * (x + w) + t.e);
    let y0 = Math.round(t.d * y + t.f);
    let y1 = Math.round(t.d * (y + h) + t.f);
    if (x1 < x0) [x0, x1] = [x1, x0];
    if (y1 < y0) [y0, y1] = [y1, y0];
    ctx.rect(x0, y0, Math.max(1, x1 - x0), Math.max(1, y1 - y0));
  }
  ctx.fill();
  ctx.restore();
  return true;
}

function fillRects(ctx: CanvasRenderingContext2D, rects: number[]): void {
  ctx.beginPath();
  for (let i = 0; i + 3 < rects.length; i += 4) {
    ctx.rect(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
  }
  ctx.fill();
}

/** Paints `items` in order onto a context whose coordinates are page px. */
export function paintItems(
  ctx: CanvasRenderingContext2D,
  items: readonly LayoutItem[],
  res: PaintResources,
): void {
  for (const item of items) {
    switch (item.kind) {
      case "background":
        if (res.background) ctx.drawImage(res.background, 0, 0, res.pageWidthPx, res.pageHeightPx);
        break;
      case "rects":
        ctx.fillStyle = item.color;
        if (!item.snap || !fillSnapped(ctx, item.rects)) fillRects(ctx, item.rects);
        break;
      case "text":
        ctx.save();
        ctx.font = fontText(item);
        ctx.fillStyle = item.color;
        ctx.textAlign = "left";
        ctx.textBaseline = "alphabetic";
        ctx.translate(item.x, item.y);
        if (item.scaleX !== undefined && item.scaleX !== 1) ctx.scale(item.scaleX, 1);
        ctx.fillText(item.text, 0, 0);
        ctx.restore();
        break;
      case "picture": {
        const img = res.picture(item.id);
        if (!img) break;
        ctx.save();
        // Mirroring turns the picture about its box's centre, so it stays within the same box.
        ctx.translate(item.x + item.w / 2, item.y + item.h / 2);
        ctx.scale(item.flipH ? -1 : 1, item.flipV ? -1 : 1);
        const [dx, dy] = [-item.w / 2, -item.h / 2];
        if (item.src) {
          const [sx, sy, sw, sh] = item.src;
          ctx.drawImage(img, sx, sy, sw, sh, dx, dy, item.w, item.h);
        } else {
          ctx.drawImage(img, dx, dy, item.w, item.h);
        }
        ctx.restore();
        break;
      }
      case "group":
        ctx.save();
        if (item.transform) ctx.transform(...item.transform);
        if (item.clip) {
          ctx.beginPath();
          ctx.rect(...item.clip);
          ctx.clip();
        }
        paintItems(ctx, item.items, res);
        ctx.restore();
        break;
    }
  }
}
