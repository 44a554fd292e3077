// Layout items as SVG markup: the vector form in which the design surface shows each label's
// content, drawn from the same items as print and every export, so that what the page shows is what
// leaves the program.
import type { LayoutItem } from "./layout-items.ts";

const SVG_NS = "http://www.w3.org/2000/svg";

function escapeXml(text: string): string {
  return text.replace(/[&<>"']/g, (ch) => `&#${ch.charCodeAt(0)};`);
}

/** A number written short: layouts carry fractions of module widths. */
function n(value: number): string {
  return String(Math.round(value * 1000) / 1000);
}

/**
 * The size in pixels of a picture of the layout; null leaves it out. The markup names a picture
 * by its id (`data-picture`) rather than holding its address: a picture may be tens of megabytes
 * of data, which the caller links to the parsed drawing instead of writing it into markup.
 */
export type PictureSource = (id: string) => { width: number; height: number } | null;

/** An axis-aligned rectangle in the markup's coordinates. */
export interface SvgBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A face name as one quoted CSS family, so that names with spaces or digits are taken whole. */
function fontFamily(family: string): string {
  return escapeXml(`"${family.replace(/["\\]/g, "")}"`);
}

function rectsMarkup(item: Extract<LayoutItem, { kind: "rects" }>): string {
  // One path for all the rectangles of a colour: a thousand barcodes hold a thousand elements
  // instead of tens of thousands, which the web view lays out and paints many times faster. Every
  // rectangle is drawn the same way round, so where two overlap they stay filled.
  let d = "";
  for (let i = 0; i + 3 < item.rects.length; i += 4) {
    const [x, y, w, h] = item.rects.slice(i, i + 4);
    d += `M${n(x)} ${n(y)}h${n(w)}v${n(h)}h${n(-w)}z`;
  }
  if (d === "") return "";
  // Crisp edges keep bars solid at any zoom, as the sheets' raster painters snap them.
  const crisp = item.snap ? ' shape-rendering="crispEdges"' : "";
  return `<path fill="${escapeXml(item.color)}"${crisp} d="${d}"/>`;
}

function textMarkup(item: Extract<LayoutItem, { kind: "text" }>): string {
  const condensed = item.scaleX !== undefined && item.scaleX !== 1;
  // A condensed line is squeezed about its own start, as the painters do.
  const place = condensed
    ? `x="0" y="0" transform="translate(${n(item.x)} ${n(item.y)}) scale(${n(item.scaleX!)} 1)"`
    : `x="${n(item.x)}" y="${n(item.y)}"`;
  return (
    `<text ${place} font-family="${fontFamily(item.family)}" font-size="${n(item.sizePx)}"` +
    `${item.bold ? ' font-weight="bold"' : ""}${item.italic ? ' font-style="italic"' : ""}` +
    ` fill="${escapeXml(item.color)}" xml:space="preserve">${escapeXml(item.text)}</text>`
  );
}

function pictureMarkup(
  item: Extract<LayoutItem, { kind: "picture" }>,
  pictures: PictureSource,
): string {
  const picture = pictures(item.id);
  if (!picture || !(item.w > 0) || !(item.h > 0)) return "";
  const [sx, sy, sw, sh] = item.src ?? [0, 0, picture.width, picture.height];
  if (!(sw > 0) || !(sh > 0)) return "";
  // The whole picture scaled so that its part `src` lands on the box, and cut to the box.
  const kx = item.w / sw;
  const ky = item.h / sh;
  const image =
    `<image data-picture="${escapeXml(item.id)}" x="${n(item.x - sx * kx)}" y="${n(item.y - sy * ky)}"` +
    ` width="${n(picture.width * kx)}" height="${n(picture.height * ky)}" preserveAspectRatio="none"/>`;
  const mirrored = item.flipH || item.flipV;
  // Mirrored about the box's centre, so the picture stays within the same box.
  const cx = item.x + item.w / 2;
  const cy = item.y + item.h / 2;
  const flip = mirrored
    ? `<g transform="translate(${n(cx)} ${n(cy)}) scale(${item.flipH ? -1 : 1} ${item.flipV ? -1 : 1})` +
      ` translate(${n(-cx)} ${n(-cy)})">${image}</g>`
    : image;
  return clipped({ x: item.x, y: item.y, width: item.w, height: item.h }, flip);
}

/**
 * Content cut to a rectangle without naming a clip path: a nested viewport whose view box is the
 * same rectangle keeps the coordinates as they are and hides what lies outside it.
 */
function clipped(box: SvgBox, content: string): string {
  const { x, y, width, height } = box;
  if (!(width > 0) || !(height > 0)) return "";
  const rect = `${n(x)} ${n(y)} ${n(width)} ${n(height)}`;
  return (
    `<svg x="${n(x)}" y="${n(y)}" width="${n(width)}" height="${n(height)}" viewBox="${rect}"` +
    ` preserveAspectRatio="none" overflow="hidden">${content}</svg>`
  );
}

function itemMarkup(item: LayoutItem, pictures: PictureSource): string {
  switch (item.kind) {
    case "rects":
      return rectsMarkup(item);
    case "text":
      return item.text === "" ? "" : textMarkup(item);
    case "picture":
      return pictureMarkup(item, pictures);
    case "group": {
      let inner = item.items.map((child) => itemMarkup(child, pictures)).join("");
      if (item.clip) {
        const [x, y, width, height] = item.clip;
        inner = clipped({ x, y, width, height }, inner);
      }
      if (inner === "") return "";
      return item.transform
        ? `<g transform="matrix(${item.transform.map(n).join(" ")})">${inner}</g>`
        : inner;
    }
    default:
      return ""; // the page background is the page surface's own
  }
}

const NO_PICTURES: PictureSource = () => null;

/**
 * SVG markup of `items` (page px) whose box `box` becomes the drawing's own area: the drawing is
 * `box.width` × `box.height` px with `box`'s corner at its origin. Whatever reaches past the box
 * still shows, as ink past a label's frame does on the page.
 */
export function layoutSvgMarkup(
  items: readonly LayoutItem[],
  box: SvgBox,
  pictures: PictureSource = NO_PICTURES,
): string {
  const w = n(Math.max(0, box.width));
  const h = n(Math.max(0, box.height));
  const content = items.map((item) => itemMarkup(item, pictures)).join("");
  return (
    `<svg xmlns="${SVG_NS}" version="1.1" width="${w}px" height="${h}px"` +
    ` viewBox="${n(box.x)} ${n(box.y)} ${w} ${h}" overflow="visible">${content}</svg>`
  );
}
