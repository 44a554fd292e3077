// Lines and rectangles as filled rectangles in page px: one geometry for the design surface, the
// canvas painter and the host's output engine, so a cut line or a frame lands on the same pixels.
import type { Label } from "../document/label.ts";
import { readNumber } from "../content/values.ts";
import { normaliseColor, type LayoutItem } from "./layout-items.ts";

/** Defaults of the two shape types: a 5 cm line 0.5 mm thick, a 5 × 3 cm frame 0.3 mm thick. */
export const LINE_DEFAULTS = { boxW: 5, strokeMm: 0.5 };
export const RECT_DEFAULTS = { boxW: 5, boxH: 3, strokeMm: 0.3 };

/** Thickest stroke taken, in mm: beyond it a frame is a filled box. */
export const MAX_STROKE_MM = 50;

export interface ShapeRects {
  /** The fill colour and its rectangle (x, y, w, h), when the rectangle is filled. */
  fill: { color: string; rects: number[] } | null;
  /** The stroke colour and its rectangles, one after the other as x, y, w, h. */
  stroke: { color: string; rects: number[] } | null;
}

function strokeMm(lb: Label, fallback: number): number {
  const mm = readNumber(lb.strokeMm, fallback);
  return Math.min(Math.max(mm, 0), MAX_STROKE_MM);
}

/**
 * The rectangles of a "line" (a horizontal bar `boxW` cm long, its thickness centred on y + half the
 * stroke, turned by the label's rotation like any label) or a "rect" (a frame whose stroke lies
 * inside its box, over its fill). Null for any other type.
 */
export function shapeRects(lb: Label, pxPerCm: number): ShapeRects | null {
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const pxPerMm = pxPerCm / 10;
  const color = normaliseColor(lb.color, "#000000");
  if (lb.type === "line") {
    const w = (readNumber(lb.boxW, 0) || LINE_DEFAULTS.boxW) * pxPerCm;
    const s = strokeMm(lb, LINE_DEFAULTS.strokeMm) * pxPerMm;
    return { fill: null, stroke: s > 0 && w > 0 ? { color, rects: [x, y, w, s] } : null };
  }
  if (lb.type !== "rect") return null;
  const w = (readNumber(lb.boxW, 0) || RECT_DEFAULTS.boxW) * pxPerCm;
  const h = (readNumber(lb.boxH, 0) || RECT_DEFAULTS.boxH) * pxPerCm;
  const s = Math.min(strokeMm(lb, RECT_DEFAULTS.strokeMm) * pxPerMm, w / 2, h / 2);
  const fill = lb.filled
    ? { color: normaliseColor(lb.fill, "#ffffff"), rects: [x, y, w, h] }
    : null;
  if (s <= 0) return { fill, stroke: null };
  const stroke = [
    x,
    y,
    w,
    s,
    x,
    y + h - s,
    w,
    s,
    x,
    y + s,
    s,
    h - 2 * s,
    x + w - s,
    y + s,
    s,
    h - 2 * s,
  ];
  return { fill, stroke: { color, rects: stroke } };
}

/** The layout items of a shape: its fill, then its stroke over it, edges snapped on raster output. */
export function shapeItems(shape: ShapeRects | null): LayoutItem[] {
  const items: LayoutItem[] = [];
  if (shape?.fill)
    items.push({ kind: "rects", color: shape.fill.color, rects: shape.fill.rects, snap: true });
  if (shape?.stroke) {
    items.push({ kind: "rects", color: shape.stroke.color, rects: shape.stroke.rects, snap: true });
  }
  return items;
}
