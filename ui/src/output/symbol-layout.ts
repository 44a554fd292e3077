// Barcode and QR symbols as drawing items: bars and modules from the encoders' own patterns, merged
// into solid rectangles, with the human-readable text as a text run. Every form of a symbol (screen,
// print, exports) is drawn from these, so they cannot disagree.
import JsBarcode from "jsbarcode";
import type { LabelFields } from "../content/values.ts";
import type { FontSpec, LayoutItem, RectsItem, TextItem, TextMeasure } from "./layout-items.ts";
import { qrModules, type QrModules } from "./qr-modules.ts";
import { BARCODE_TYPES, BARCODE_UNAVAILABLE_MESSAGE, barcodeOptions } from "./symbols-options.ts";

/** A symbol's items with its top-left corner at (x, y), and its full size in page px. */
export interface SymbolLayout {
  items: LayoutItem[];
  width: number;
  height: number;
}

export const WHITE = "#ffffff";
export const BLACK = "#000000";

/** One linear encoding as the renderer hands it to its drawing back ends, options merged. */
interface Encoding {
  data: string;
  text: string;
  options: Required<
    Pick<
      JsBarcode.Options,
      | "width"
      | "height"
      | "displayValue"
      | "fontSize"
      | "textMargin"
      | "textAlign"
      | "font"
      | "fontOptions"
      | "marginTop"
      | "marginLeft"
      | "marginRight"
      | "marginBottom"
    >
  >;
}

/** The renderer's encodings of `text`: its own module pattern, no second encoder. */
function encodings(text: string, options: JsBarcode.Options): Encoding[] {
  if (typeof JsBarcode !== "function") throw new Error(BARCODE_UNAVAILABLE_MESSAGE);
  // Only the eight symbologies are offered; anything else in a stored record must not reach the
  // renderer, which would look the name up among its own methods.
  if (!(BARCODE_TYPES as readonly string[]).includes(String(options.format))) {
    throw new Error(`Formato de código desconocido: ${options.format}`);
  }
  // A plain object as the target: the renderer leaves its encodings there and draws nothing.
  const target: { encodings?: Encoding[] } = {};
  try {
    JsBarcode(target, text || "0", options);
  } catch (error) {
    // The renderer names the symbology after its own internal class, which the bundler shortens;
    // name it as the user chose it.
    if (typeof error === "string") {
      throw error.replace(
        / is not a valid input for .*$/s,
        ` is not a valid input for ${options.format}`,
      );
    }
    throw error;
  }
  return target.encodings ?? [];
}

function textFont(o: Encoding["options"]): FontSpec {
  return {
    family: o.font || "monospace",
    sizePx: o.fontSize,
    bold: /bold/.test(o.fontOptions ?? ""),
    italic: /italic/.test(o.fontOptions ?? ""),
  };
}

/**
 * The barcode of `text` for label `lb` with its top-left corner at (x, y): a white ground of the
 * symbol's full size (quiet zones included), the bars as merged rectangles, and the text under them.
 * The bars, guard bars and texts are the renderer's; their places are not. Every bar edge lies on one
 * grid of whole modules from the first bar to the last: the renderer rounds each part of a symbol up
 * to whole pixels, which at a module of 1.25 px moves EAN-13's middle guard by half a module and its
 * right half by more than one, and no scanner reads that. Throws the renderer's reason when the text
 * cannot be encoded.
 */
export function barcodeLayout(
  text: string,
  lb: LabelFields,
  x: number,
  y: number,
  measure: TextMeasure,
): SymbolLayout {
  const options = barcodeOptions(lb);
  const list = encodings(text, options);
  const first = list[0]?.options;
  const marginLeft = first?.marginLeft ?? 0;
  const marginRight = first?.marginRight ?? 0;

  // First on a grid from 0 (the first module), then moved right of the quiet zone and of any text
  // that reaches further left than the bars (text wider than the bars centres them under it).
  const bars: number[] = [];
  const texts: TextItem[] = [];
  let modules = 0;
  let textLeft = 0;
  let textRight = 0;
  let height = 0;
  for (const enc of list) {
    const o = enc.options;
    const start = modules * o.width;
    const barsWidth = enc.data.length * o.width;
    for (let b = 0; b < enc.data.length;) {
      if (enc.data[b] !== "1") {
        b++;
        continue;
      }
      let e = b;
      while (enc.data[e] === "1") e++;
      addBar(bars, start + b * o.width, o.marginTop, (e - b) * o.width, o.height);
      b = e;
    }
    const showsText = o.displayValue && enc.text.length > 0;
    if (showsText) {
      const font = textFont(o);
      const textWidth = measure.width(enc.text, font);
      const left =
        o.textAlign === "left"
          ? start
          : o.textAlign === "right"
            ? start + barsWidth - textWidth
            : start + (barsWidth - textWidth) / 2;
      textLeft = Math.min(textLeft, left);
      textRight = Math.max(textRight, left + textWidth);
      texts.push({
        kind: "text",
        x: left,
        y: o.marginTop + o.height + o.textMargin + o.fontSize,
        text: enc.text,
        ...font,
        color: BLACK,
      });
    }
    const encodingHeight =
      o.height + (showsText ? o.fontSize + o.textMargin : 0) + o.marginTop + o.marginBottom;
    height = Math.max(height, encodingHeight);
    modules += enc.data.length;
  }
  const barsWidth = modules * (first?.width ?? 0);
  const origin = x + marginLeft - textLeft;
  const width = marginLeft - textLeft + Math.max(barsWidth, textRight) + marginRight;
  for (let i = 0; i < bars.length; i += 4) {
    bars[i] += origin;
    bars[i + 1] += y;
  }
  for (const t of texts) {
    t.x = thousandths(origin + t.x);
    t.y = thousandths(y + t.y);
  }
  const ground: RectsItem = {
    kind: "rects",
    color: WHITE,
    rects: roundedEdges([x, y, width, height]),
    snap: true,
  };
  const items: LayoutItem[] = [
    ground,
    { kind: "rects", color: BLACK, rects: roundedEdges(bars), snap: true },
  ];
  return { items: items.concat(texts), width, height };
}

/**
 * Rectangles [x, y, w, h, …] with their edges rounded to thousandths of a px: bars that meet keep
 * meeting exactly, and a sheet's layout is shorter as text and quicker to read back than with the
 * 17-digit numbers that positions in millimetres give.
 */
function roundedEdges(rects: number[]): number[] {
  const out = new Array<number>(rects.length);
  for (let i = 0; i < rects.length; i += 4) {
    const left = thousandths(rects[i]);
    const top = thousandths(rects[i + 1]);
    out[i] = left;
    out[i + 1] = top;
    out[i + 2] = thousandths(thousandths(rects[i] + rects[i + 2]) - left);
    out[i + 3] = thousandths(thousandths(rects[i + 1] + rects[i + 3]) - top);
  }
  return out;
}

/** Adds a bar, joined to the last one when it continues it at the same height. */
function addBar(bars: number[], x: number, y: number, w: number, h: number): void {
  const n = bars.length;
  if (
    n >= 4 &&
    Math.abs(bars[n - 4] + bars[n - 2] - x) < 1e-9 &&
    bars[n - 3] === y &&
    bars[n - 1] === h
  ) {
    bars[n - 2] += w;
    return;
  }
  bars.push(x, y, w, h);
}

/** Symbols an export encoded ahead by text (in its QR workers); null for a text that does not fit. */
let encodedAhead: ReadonlyMap<string, QrModules | null> = new Map();

/** Makes the coming layouts take their QR symbols from `symbols` (made by `qrModules`). */
export function useQrSymbols(symbols: ReadonlyMap<string, QrModules | null>): void {
  encodedAhead = symbols;
}

/**
 * The QR code of `text` (a single space when empty) filling a white `side` square at (x, y): level M,
 * with the encoder's own margin, each row's dark modules merged into runs and runs of the same columns
 * in consecutive rows into one rectangle. Throws when the text cannot be encoded (too long).
 */
export function qrLayout(text: string, x: number, y: number, side: number): SymbolLayout {
  const ahead = encodedAhead.get(text);
  if (ahead === null) throw new Error("El texto no cabe en un código QR");
  const { size, data: dark } = ahead ?? qrModules(text);
  const margin = QR_MARGIN_MODULES;
  const module = side / (size + 2 * margin);
  // Edges rounded to a thousandth of a px: runs of a row and rows of the symbol keep meeting
  // exactly, and each sheet's layout stays a fraction of its size as text.
  const edgeX = (col: number) => thousandths(x + (margin + col) * module);
  const edgeY = (row: number) => thousandths(y + (margin + row) * module);
  const runs: number[] = [];
  // A run with the same ends as one in the row above lengthens that one: fewer rectangles to
  // send and to write, the same modules covered. By "col,end": where that rectangle is in `runs`.
  let above = new Map<number, number>();
  for (let row = 0; row < size; row++) {
    const here = new Map<number, number>();
    for (let col = 0; col < size;) {
      if (!dark[row * size + col]) {
        col++;
        continue;
      }
      let end = col;
      while (end < size && dark[row * size + end]) end++;
      const key = col * 256 + end;
      const open = above.get(key);
      if (open !== undefined) {
        runs[open + 3] = thousandths(edgeY(row + 1) - runs[open + 1]);
        here.set(key, open);
      } else {
        const left = edgeX(col);
        const top = edgeY(row);
        here.set(key, runs.length);
        runs.push(left, top, thousandths(edgeX(end) - left), thousandths(edgeY(row + 1) - top));
      }
      col = end;
    }
    above = here;
  }
  return {
    items: [
      { kind: "rects", color: WHITE, rects: roundedEdges([x, y, side, side]), snap: true },
      { kind: "rects", color: BLACK, rects: runs, snap: true },
    ],
    width: side,
    height: side,
  };
}

/** A length rounded to a thousandth of a page px (a quarter of a micrometre). */
export function thousandths(v: number): number {
  return Math.round(v * 1000) / 1000;
}

/** The QR encoder's own quiet zone, in modules (its drawing default). */
export const QR_MARGIN_MODULES = 4;
