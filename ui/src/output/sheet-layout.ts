// The sheet layout: what is drawn on one sheet of a run, as a list of items in page px. Pure: text
// measurement and the pictures' sizes come from the caller, so the same list feeds the canvas
// painter and the host's output engine, and what they draw cannot drift apart.
import type { Label } from "../document/label.ts";
import { boxHeightCm, boxWidthCm } from "../document/label.ts";
import {
  barcodeTextOnSheet,
  labelPicture,
  qrTextOnSheet,
  readNumber,
  seriesNumberText,
  textLineOnSheet,
} from "../content/values.ts";
import {
  normaliseColor,
  rotationAbout,
  type FontSpec,
  type LayoutItem,
  type SheetLayout,
  type TextItem,
  type TextMeasure,
} from "./layout-items.ts";
import { baselineInLine, fitPicture, wrapLines } from "./raster-rules.ts";
import { barcodeLayout, qrLayout, thousandths } from "./symbol-layout.ts";
import { cropMarkItems, repeatedLabelItems, type RepeatLayout } from "../repeat/copies-layout.ts";
import { BARCODE_ERROR_COLOR, exportBarcodeErrorText, qrSizePx } from "./symbols-options.ts";

import { shapeItems, shapeRects } from "./shape-layout.ts";
export type { SheetLayout, LayoutItem } from "./layout-items.ts";

/** A picture of the run: the id painters know it by and its size in pixels. */
export interface PictureRef {
  id: string;
  width: number;
  height: number;
}

/** What a layout needs from outside: measurement of faces, and the run's pictures by source. */
export interface LayoutEnvironment {
  measure: TextMeasure;
  /** The picture of a data URL, or null when it cannot be drawn (the label is then left out). */
  picture(src: string): PictureRef | null;
}

/** The document as a run sees it: taken once when the run starts, so edits meanwhile change nothing. */
export interface LayoutDocument {
  labels: readonly Label[];
  /** Page px per cm of the label boxes. */
  pxPerCm: number;
  /** Whether the run's background is drawn under the labels. */
  background: boolean;
  /** The ticket repeated across the sheet (`repeatLayout`); absent when the page is one design. */
  repeat?: RepeatLayout | null;
}

/** Baseline of the red line written where a barcode could not be made, below the label's y. */
const BARCODE_ERROR_BASELINE_PX = 12;
const BARCODE_ERROR_FONT: FontSpec = { family: "Arial", sizePx: 11, bold: false, italic: false };

/** The face of a text label: family ("Arial" when empty), size (20 when 0), weight and style. */
export function labelFont(lb: Label): FontSpec {
  return {
    family: String(lb.fontFamily || "Arial").replace(/["\\]/g, ""),
    sizePx: readNumber(lb.fontSize, 20) || 20,
    bold: Boolean(lb.fontBold),
    italic: Boolean(lb.fontItalic),
  };
}

function textRun(lb: Label, font: FontSpec, x: number, y: number, text: string): TextItem {
  return {
    kind: "text",
    x: thousandths(x),
    y: thousandths(y),
    text,
    ...font,
    color: normaliseColor(lb.color || "#000"),
  };
}

/** The baseline of a line as the web view places it: ascent and descent centred in a line box of the size. */
function baselineBelowTop(font: FontSpec, measure: TextMeasure): number {
  const { ascent, descent } = measure.metrics(font);
  return baselineInLine(font.sizePx, ascent, descent);
}

/** One line from (x, y): the alignment does not move it, as on screen and in print. */
function lineLabel(lb: Label, text: string, env: LayoutEnvironment): LayoutItem[] {
  if (text === "") return [];
  const font = labelFont(lb);
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  return [textRun(lb, font, x, y + baselineBelowTop(font, env.measure), text)];
}

/**
 * A fixed-text box as the design surface lays it out: wrapped within the box's width at a line height
 * of the font size, aligned within the box, clipped to it. A box without height follows its text.
 */
function staticTextLabel(lb: Label, pxPerCm: number, env: LayoutEnvironment): LayoutItem[] {
  const text = String(lb.staticText ?? "");
  if (text === "") return [];
  const font = labelFont(lb);
  const size = font.sizePx;
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const boxW = boxWidthCm(lb) * pxPerCm;
  // At least one line high, as the box is on screen.
  const boxH = boxHeightCm(lb) > 0 ? Math.max(boxHeightCm(lb) * pxPerCm, size) : Infinity;
  const width = (s: string) => env.measure.width(s, font);
  const lines = wrapLines(text, boxW, width);
  const base = baselineBelowTop(font, env.measure);
  const runs: LayoutItem[] = [];
  lines.forEach((line, k) => {
    const top = y + k * size;
    if (top >= y + boxH || line === "") return;
    // Spaces that end a line hang past the box and do not count when centring or right-aligning.
    const inked = () => width(line.replace(/[ \t]+$/, ""));
    const left =
      lb.align === "center"
        ? x + (boxW - inked()) / 2
        : lb.align === "right"
          ? x + boxW - inked()
          : x;
    runs.push(textRun(lb, font, left, top + base, line));
  });
  if (runs.length === 0) return [];
  const clipH = Number.isFinite(boxH) ? boxH : lines.length * size;
  return [{ kind: "group", clip: [x, y, boxW, clipH], items: runs }];
}

/** A picture fitted into its box by `imgFit`, mirrored within the box, clipped to it. */
function imageLabel(lb: Label, pxPerCm: number, env: LayoutEnvironment): LayoutItem[] {
  const src = labelPicture(lb);
  const picture = src ? env.picture(src) : null;
  if (!picture) return [];
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const boxW = boxWidthCm(lb) * pxPerCm;
  const boxH = boxHeightCm(lb) * pxPerCm;
  const r = fitPicture(lb.imgFit, picture.width, picture.height, boxW, boxH);
  // A centred fit is mirrored within its own box exactly as within the label's.
  const item: LayoutItem = {
    kind: "picture",
    id: picture.id,
    x: x + r.dx,
    y: y + r.dy,
    w: r.dw,
    h: r.dh,
  };
  if (r.sx !== 0 || r.sy !== 0 || r.sw !== picture.width || r.sh !== picture.height) {
    item.src = [r.sx, r.sy, r.sw, r.sh];
  }
  if (lb.imgFlipH) item.flipH = true;
  if (lb.imgFlipV) item.flipV = true;
  return [{ kind: "group", clip: [x, y, boxW, boxH], items: [item] }];
}

/**
 * Symbols made lately, by everything their items depend on: a code that is the same on every sheet
 * (a fixed code, a QR without "{N}") is encoded once per run instead of once per sheet. Items are
 * never changed after they are made, so sheets may share them.
 */
const recentSymbols = new Map<string, LayoutItem[]>();
const RECENT_SYMBOLS_MAX = 64;

function rememberSymbol(key: string, make: () => LayoutItem[]): LayoutItem[] {
  const known = recentSymbols.get(key);
  if (known) return known;
  const made = make();
  if (recentSymbols.size >= RECENT_SYMBOLS_MAX) {
    recentSymbols.delete(recentSymbols.keys().next().value as string);
  }
  recentSymbols.set(key, made);
  return made;
}

/** A barcode's items at the label's corner, or the red "Barcode: " line there when it cannot be made. */
export function barcodeItems(text: string, lb: Label, measure: TextMeasure): LayoutItem[] {
  const key = JSON.stringify([
    "bar",
    text,
    lb.x,
    lb.y,
    lb.bcType,
    lb.bcWidth,
    lb.bcHeight,
    lb.bcShowText,
  ]);
  // Measurement is the caller's: a cached symbol is only reused with the same measure.
  if (measure !== lastMeasure) {
    recentSymbols.clear();
    lastMeasure = measure;
  }
  return rememberSymbol(key, () => makeBarcodeItems(text, lb, measure));
}

let lastMeasure: TextMeasure | null = null;

function makeBarcodeItems(text: string, lb: Label, measure: TextMeasure): LayoutItem[] {
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  try {
    return barcodeLayout(text, lb, x, y, measure).items;
  } catch (error) {
    const line = exportBarcodeErrorText(error);
    const at = { x, y: y + BARCODE_ERROR_BASELINE_PX };
    return [{ kind: "text", ...at, text: line, ...BARCODE_ERROR_FONT, color: BARCODE_ERROR_COLOR }];
  }
}

function qrLabel(lb: Label, sheetIndex: number): LayoutItem[] {
  const text = qrTextOnSheet(lb, sheetIndex);
  return rememberSymbol(JSON.stringify(["qr", text, lb.x, lb.y, lb.qrSize]), () => {
    try {
      return qrLayout(text, readNumber(lb.x, 0), readNumber(lb.y, 0), qrSizePx(lb)).items;
    } catch {
      return []; // a text the encoder cannot take leaves the label out of the sheet
    }
  });
}

/**
 * The items of one label on sheet `sheetIndex`, turned by its rotation about its top-left corner (as
 * on screen and in print). Empty when the label shows nothing on that sheet.
 */
export function labelItems(
  lb: Label,
  sheetIndex: number,
  pxPerCm: number,
  env: LayoutEnvironment,
): LayoutItem[] {
  let items: LayoutItem[];
  switch (lb.type) {
    case "num":
      items = lineLabel(lb, seriesNumberText(lb, sheetIndex), env);
      break;
    case "text":
      items = lineLabel(lb, textLineOnSheet(lb, sheetIndex), env);
      break;
    case "statictext":
      items = staticTextLabel(lb, pxPerCm, env);
      break;
    case "image":
      items = imageLabel(lb, pxPerCm, env);
      break;
    case "barcode":
      items = barcodeItems(barcodeTextOnSheet(lb, sheetIndex), lb, env.measure);
      break;
    case "qr":
      items = qrLabel(lb, sheetIndex);
      break;
    case "line":
    case "rect":
      items = shapeItems(shapeRects(lb, pxPerCm));
      break;
    default:
      return []; // a type this design does not know draws nothing
  }
  const rotation = readNumber(lb.rotation, 0);
  if (!rotation || items.length === 0) return items;
  const transform = rotationAbout(rotation, readNumber(lb.x, 0), readNumber(lb.y, 0));
  return [{ kind: "group", transform, items }];
}

/** Everything drawn on sheet `sheetIndex`: the background when the run has one, then every label. */
export function sheetLayout(
  document: LayoutDocument,
  sheetIndex: number,
  env: LayoutEnvironment,
): SheetLayout {
  const items: LayoutItem[] = document.background ? [{ kind: "background" }] : [];
  const repeat = document.repeat;
  for (const lb of document.labels) {
    const own = repeat
      ? repeatedLabelItems(repeat, lb, sheetIndex, (k) => labelItems(lb, k, document.pxPerCm, env))
      : labelItems(lb, sheetIndex, document.pxPerCm, env);
    for (const item of own) items.push(item);
  }
  if (repeat) items.push(...cropMarkItems(repeat));
  return { sheet: sheetIndex, items };
}

/** The fonts and texts a sheet draws, so that a caller can make its faces ready before measuring. */
export function textsToMeasure(labels: readonly Label[], sheetIndex: number): [FontSpec, string][] {
  const out: [FontSpec, string][] = [];
  for (const lb of labels) {
    if (lb.type === "num") out.push([labelFont(lb), seriesNumberText(lb, sheetIndex)]);
    else if (lb.type === "text") out.push([labelFont(lb), textLineOnSheet(lb, sheetIndex)]);
    else if (lb.type === "statictext") out.push([labelFont(lb), String(lb.staticText ?? "")]);
  }
  return out;
}
