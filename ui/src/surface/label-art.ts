// What the design surface draws inside a label's frame: the label's content on the first sheet,
// from the same layout items that print and every export paint, as a vector drawing. The frame,
// handles and editing around it are the surface's own.
import type { Label } from "../document/label.ts";
import { boxHeightCm, boxWidthCm } from "../document/label.ts";
import {
  EMPTY_STATIC_PLACEHOLDER,
  EMPTY_TEXT_PLACEHOLDER,
  barcodeTextOnSheet,
  labelPicture,
  qrTextOnSheet,
  textLineOnSheet,
} from "../content/values.ts";
import type { LayoutItem } from "../output/layout-items.ts";
import { labelFont, labelItems, type LayoutEnvironment } from "../output/sheet-layout.ts";
import { symbolFailure } from "../output/symbols.ts";
import { qrSizePx } from "../output/symbols-options.ts";
import { canvasMeasure } from "../output/text-measure.ts";
import { surfacePicture } from "./pictures.ts";

/** A label's drawing: its content's layout items and the size of the frame around it, page px. */
export type LabelArt =
  /** `width` and `height` are null for a line of text, which takes the size of its own text. */
  | { kind: "drawing"; items: readonly LayoutItem[]; width: number | null; height: number | null }
  /** A barcode or QR code that cannot be made: the reason, shown in the frame. */
  | { kind: "error"; message: string }
  /** An image label without a picture: the frame shows where to load one. */
  | { kind: "no-picture"; width: number; height: number };

/** The sheet the surface shows: the first. */
const SHOWN_SHEET = 0;

/**
 * The label as the surface lays it out: at (0, 0) and unturned, since its element is placed and
 * turned on the page; an empty text shows its placeholder, in the label's own look.
 */
function shownLabel(lb: Label): Label {
  const shown: Label = { ...lb, x: 0, y: 0, rotation: 0 };
  if (lb.type === "text" && textLineOnSheet(lb, SHOWN_SHEET) === "") {
    shown.varData = EMPTY_TEXT_PLACEHOLDER;
  } else if (lb.type === "statictext" && String(lb.staticText ?? "") === "") {
    shown.staticText = EMPTY_STATIC_PLACEHOLDER;
  }
  return shown;
}

const surfaceEnv: LayoutEnvironment = {
  measure: canvasMeasure,
  picture: surfacePicture,
};

/** The box around rectangles [x, y, w, h, …] of the items, from (0, 0); 0 × 0 without any. */
function rectsExtent(items: readonly LayoutItem[]): { width: number; height: number } {
  let width = 0;
  let height = 0;
  for (const item of items) {
    if (item.kind !== "rects") continue;
    for (let i = 0; i + 3 < item.rects.length; i += 4) {
      width = Math.max(width, item.rects[i] + item.rects[i + 2]);
      height = Math.max(height, item.rects[i + 1] + item.rects[i + 3]);
    }
  }
  return { width, height };
}

/** The frame of a label drawn from `items`, page px from its corner. */
function frameOf(lb: Label, items: readonly LayoutItem[], pxPerCm: number) {
  switch (lb.type) {
    case "statictext": {
      // The box the layout cuts the text to: its width, and its height or the text's.
      const box = items[0]?.kind === "group" ? items[0].clip : undefined;
      const size = labelFont(lb).sizePx;
      return box
        ? { width: box[2], height: box[3] }
        : { width: boxWidthCm(lb) * pxPerCm, height: size };
    }
    case "image":
      return { width: boxWidthCm(lb) * pxPerCm, height: boxHeightCm(lb) * pxPerCm };
    case "qr":
      return { width: qrSizePx(lb), height: qrSizePx(lb) };
    default:
      return rectsExtent(items);
  }
}

/** The drawing of label `lb` on the surface, with boxes in cm converted at `pxPerCm`. */
export function labelArt(lb: Label, pxPerCm: number): LabelArt {
  if (lb.type === "barcode" || lb.type === "qr") {
    const text =
      lb.type === "barcode" ? barcodeTextOnSheet(lb, SHOWN_SHEET) : qrTextOnSheet(lb, SHOWN_SHEET);
    const failure = symbolFailure(lb, text);
    if (failure !== null) return { kind: "error", message: failure };
  }
  const shown = shownLabel(lb);
  if (lb.type === "image" && !labelPicture(lb)) {
    return { kind: "no-picture", ...frameOf(shown, [], pxPerCm) };
  }
  const items = labelItems(shown, SHOWN_SHEET, pxPerCm, surfaceEnv);
  // A line is as wide as its text and as high as its size: the page's own text sizes its frame.
  if (lb.type === "num" || lb.type === "text") {
    return { kind: "drawing", items, width: null, height: null };
  }
  const { width, height } = frameOf(shown, items, pxPerCm);
  return { kind: "drawing", items, width, height };
}

/** Whether the label draws a picture, so that it is drawn again once that picture has loaded. */
export function showsPicture(lb: Label, src: string): boolean {
  return lb.type === "image" && labelPicture(lb) === src;
}
