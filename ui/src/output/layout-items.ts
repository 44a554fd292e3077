// What a sheet layout is made of: the drawing operations every painter (canvas, host engine) knows.
// Coordinates and sizes are page px (96 per inch); the host reads the same shapes as JSON.

/** The page background of the run, stretched over (0, 0, pageWidthPx, pageHeightPx). */
export interface BackgroundItem {
  kind: "background";
}

/**
 * Filled rectangles of one colour, four numbers each (x, y, w, h). With `snap`, a raster painter
 * whose transform is axis-aligned rounds every edge to whole device pixels, so wide bars show no
 * grey seams; vector painters ignore it.
 */
export interface RectsItem {
  kind: "rects";
  color: string;
  rects: number[];
  snap?: boolean;
}

/** One line of text, already broken; (x, y) is the left end of its baseline. */
export interface TextItem {
  kind: "text";
  x: number;
  y: number;
  text: string;
  family: string;
  sizePx: number;
  bold: boolean;
  italic: boolean;
  color: string;
  /** Horizontal condensing about x, below 1 when a line must fit a width. */
  scaleX?: number;
}

/** A picture of the run, its part `src` (picture pixels; whole when absent) drawn into the box. */
export interface PictureItem {
  kind: "picture";
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
  src?: [number, number, number, number];
  flipH?: boolean;
  flipV?: boolean;
}

/** Items drawn under a transform (multiplied like canvas `transform`) and a clip in its coordinates. */
export interface GroupItem {
  kind: "group";
  transform?: [number, number, number, number, number, number];
  clip?: [number, number, number, number];
  items: LayoutItem[];
}

export type LayoutItem = BackgroundItem | RectsItem | TextItem | PictureItem | GroupItem;

/** Everything drawn on one sheet, in drawing order: a later item covers an earlier one. */
export interface SheetLayout {
  /** 0-based sheet index. */
  sheet: number;
  /** The image's name inside a ZIP run's folder. */
  entryName?: string;
  items: LayoutItem[];
}

/** The face of a text run. */
export interface FontSpec {
  family: string;
  sizePx: number;
  bold: boolean;
  italic: boolean;
}

/** Text measurement of the faces the painters use; given by the environment, so layouts stay pure. */
export interface TextMeasure {
  /** Advance width of `text` in page px. */
  width(text: string, font: FontSpec): number;
  /** The face's ascent and descent in page px (the line box the web view centres text in). */
  metrics(font: FontSpec): { ascent: number; descent: number };
}

/** The canvas font text of a face: style, weight, size and the family quoted whole. */
export function fontText(font: FontSpec): string {
  const family = /^(monospace|serif|sans-serif)$/.test(font.family)
    ? font.family
    : `"${font.family.replace(/["\\]/g, "")}"`;
  return `${font.italic ? "italic " : ""}${font.bold ? "bold " : ""}${font.sizePx}px ${family}`;
}

/** The transform that turns by `degrees` clockwise about (px, py). */
export function rotationAbout(
  degrees: number,
  px: number,
  py: number,
): [number, number, number, number, number, number] {
  const t = (degrees * Math.PI) / 180;
  const cos = Math.cos(t);
  const sin = Math.sin(t);
  return [cos, sin, -sin, cos, px - px * cos + py * sin, py - px * sin - py * cos];
}

const hex2 = (n: number) =>
  Math.max(0, Math.min(255, Math.round(n)))
    .toString(16)
    .padStart(2, "0");

/**
 * A CSS colour as "#rrggbb" (or "#rrggbbaa" when not opaque), for the forms a design stores: hex of 3,
 * 4, 6 or 8 digits and rgb()/rgba(). Anything else is `fallback`, as a canvas keeps its last colour
 * when given one it cannot read.
 */
export function normaliseColor(css: unknown, fallback = "#000000"): string {
  const c = String(css ?? "")
    .trim()
    .toLowerCase();
  let m = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/.exec(c);
  if (m) {
    const digits = m[1].length <= 4 ? [...m[1]].map((d) => d + d).join("") : m[1];
    return "#" + (digits.endsWith("ff") && digits.length === 8 ? digits.slice(0, 6) : digits);
  }
  m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+%?))?\s*\)$/.exec(c);
  if (m) {
    const rgb = "#" + hex2(+m[1]) + hex2(+m[2]) + hex2(+m[3]);
    if (m[4] === undefined) return rgb;
    const alpha = m[4].endsWith("%") ? parseFloat(m[4]) / 100 : parseFloat(m[4]);
    return alpha >= 1 ? rgb : rgb + hex2(alpha * 255);
  }
  return NAMED_COLORS[c] ?? fallback;
}

/** The colour names a stored design is likely to hold. */
const NAMED_COLORS: Record<string, string> = {
  black: "#000000",
  white: "#ffffff",
  red: "#ff0000",
  green: "#008000",
  blue: "#0000ff",
  gray: "#808080",
  grey: "#808080",
  yellow: "#ffff00",
  orange: "#ffa500",
};
