// The copies of a repeated ticket as the design surface shows them: painted from the same sheet
// layout as print and export (sheet 1's values), every copy but the first, which the label
// elements themselves show and edit.
import type { Label } from "../document/label.ts";
import { ticketBoxesPx, type SheetRepeat } from "./sheet-repeat.ts";
import { paintItems } from "../output/raster-paint.ts";
import { layoutEnvironment, newRasterRun, type RasterRun } from "../output/raster.ts";
import { cropMarkItems, repeatLayout, repeatedLabelItems } from "./copies-layout.ts";
import { labelItems, type LayoutItem } from "../output/sheet-layout.ts";

/** Pictures decoded once for the preview, for as long as the designer runs. */
let run: RasterRun = newRasterRun();

/** Every ticket's outline, so the grid shows where the copies go: dashed and light, screen only. */
function paintTicketOutlines(ctx: CanvasRenderingContext2D, repeat: SheetRepeat): void {
  ctx.save();
  ctx.strokeStyle = "rgba(8, 145, 178, 0.7)";
  ctx.lineWidth = 1;
  ctx.setLineDash([6, 4]);
  for (const [x, y, w, h] of ticketBoxesPx(repeat)) ctx.strokeRect(x, y, w, h);
  ctx.restore();
}

/**
 * Paints the copies onto `ctx` (page px coordinates, already cleared). Resolves false when a newer
 * paint started meanwhile (`current()` false), so nothing stale lands on the surface.
 */
export async function paintRepeatCopies(
  ctx: CanvasRenderingContext2D,
  labels: readonly Label[],
  repeat: SheetRepeat,
  page: { widthPx: number; heightPx: number; pxPerCm: number },
  current: () => boolean,
): Promise<boolean> {
  const layout = repeatLayout(repeat, page.widthPx, page.heightPx);
  if (!layout) return true;
  if (run.pictures.size > 64) run = newRasterRun();
  const { env, pictures } = await layoutEnvironment(labels, 0, run);
  if (!current()) return false;
  const items: LayoutItem[] = [];
  for (const lb of labels) {
    const copies = repeatedLabelItems(
      layout,
      lb,
      0,
      (k) => labelItems(lb, k, page.pxPerCm, env),
      1,
    );
    for (const item of copies) items.push(item);
  }
  paintTicketOutlines(ctx, repeat);
  paintItems(ctx, [...items, ...cropMarkItems(layout)], {
    picture: (id) => pictures.get(id)?.img ?? null,
    background: null,
    pageWidthPx: page.widthPx,
    pageHeightPx: page.heightPx,
  });
  return true;
}
