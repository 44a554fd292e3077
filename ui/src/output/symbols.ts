// Barcode and QR pictures of a label's symbol text: the editor's vector form, print's pictures, and
// the export form drawn onto a sheet. Barcodes in every form come from one layout of their bars.
import QRCode from "qrcode";
import { qrInput } from "./qr-eci.ts";
import type { LabelFields } from "../content/values.ts";
import { readNumber } from "../content/values.ts";
import { expose } from "../expose.ts";
import { paintItems } from "./raster-paint.ts";
import { barcodeItems } from "./sheet-layout.ts";
import type { Label } from "../document/label.ts";
import { barcodeLayout, qrLayout, type SymbolLayout } from "./symbol-layout.ts";
import { symbolSvgMarkup } from "./symbol-svg.ts";
import {
  QR_ERROR_TEXT,
  barcodeErrorText,
  barcodeOptions,
  failureMessage,
  qrSizePx,
} from "./symbols-options.ts";
import { canvasMeasure } from "./text-measure.ts";

export { qrSizePx } from "./symbols-options.ts";

/** The barcode of `text` laid out at (0, 0) in page px; throws the renderer's reason on failure. */
function barcodeAt(text: string, lb: LabelFields, x = 0, y = 0): SymbolLayout {
  return barcodeLayout(text, lb, x, y, canvasMeasure);
}

function errorSpan(message: string): HTMLElement {
  const span = document.createElement("span");
  span.className = "symbol-error";
  span.textContent = message;
  return span;
}

/**
 * Drawings of the symbols the design surface shows, by kind, text and settings: a design often shows
 * the same code on many labels (the first sheet's value of each), and copying a drawing costs a
 * fraction of encoding and laying it out again. A refused text keeps its error text. Every setting
 * that changes the drawing is part of the key, so a changed label finds or makes its own drawing.
 */
const surfaceDrawings = new Map<string, Element | string>();
const SURFACE_DRAWINGS_MAX = 512;

function surfaceDrawing(key: string, make: () => Element | string): Node {
  let known = surfaceDrawings.get(key);
  if (known === undefined) {
    known = make();
    if (surfaceDrawings.size >= SURFACE_DRAWINGS_MAX) {
      surfaceDrawings.delete(surfaceDrawings.keys().next().value as string);
    }
  } else {
    // Used again: the drawing moves to the end of the queue, the last to be forgotten.
    surfaceDrawings.delete(key);
  }
  surfaceDrawings.set(key, known);
  return typeof known === "string" ? errorSpan(known) : known.cloneNode(true);
}

/** What makes a barcode's drawing what it is: its text and every setting of the renderer. */
function barcodeKey(text: string, lb: LabelFields): string {
  return "bar\u0000" + text + "\u0000" + JSON.stringify(barcodeOptions(lb));
}

const markupParser = typeof document === "undefined" ? null : document.createElement("template");

function svgElement(markup: string): Element {
  if (!markupParser) throw new Error("no document to draw in");
  markupParser.innerHTML = markup;
  const svg = markupParser.content.firstElementChild;
  if (!svg) throw new Error("empty drawing");
  markupParser.content.replaceChildren();
  return svg;
}

/**
 * Editor form of a barcode: replaces `container`'s content with the symbol as a vector drawing, or
 * with the red error text when the renderer refuses the text.
 */
export function drawBarcodeInto(container: HTMLElement, text: string, lb: LabelFields): void {
  container.replaceChildren(
    surfaceDrawing(barcodeKey(text, lb), () => {
      try {
        // The markup escapes the text, and the label's own settings are numbers.
        return svgElement(symbolSvgMarkup(barcodeAt(text, lb), 0, 0));
      } catch (error) {
        return barcodeErrorText(error);
      }
    }),
  );
}

/**
 * Editor form of a QR code: the symbol as a vector drawing `size` px square (80 when 0) in
 * `container`, the same modules every output draws, sharp at any zoom; "QR error" when the encoder
 * fails.
 */
export function drawQRInto(container: HTMLElement, text: string, size: number): void {
  const side = size || 80;
  container.replaceChildren(
    surfaceDrawing(`qr\u0000${text}\u0000${side}`, () => {
      try {
        const svg = svgElement(symbolSvgMarkup(qrLayout(text, 0, 0, side), 0, 0));
        svg.setAttribute("class", "qr-symbol");
        return svg;
      } catch {
        return QR_ERROR_TEXT;
      }
    }),
  );
}

/**
 * The QR symbol of `text` on a new canvas about `widthPx` pixels wide, made synchronously with level M
 * and the encoder's own margin; `canvas` is drawn on when given. Throws when the text cannot be encoded
 * (too long).
 */
export function makeQRCanvas(
  text: string,
  widthPx: number,
  canvas: HTMLCanvasElement = document.createElement("canvas"),
): HTMLCanvasElement {
  let failure: unknown = null;
  // With a callback the encoder draws and reports before returning; without one it would hand the
  // outcome to a promise and make every caller wait.
  QRCode.toCanvas(
    canvas,
    qrInput(text || " "),
    { width: Math.max(1, Math.round(widthPx)), errorCorrectionLevel: "M" },
    (error: Error | null | undefined) => {
      failure = error ?? null;
    },
  );
  if (failure) throw failure;
  return canvas;
}

let qrScratch: HTMLCanvasElement | null = null;

/** Print pictures made lately: copies of a sheet, and codes that do not change, are made only once. */
const recentPictures = new Map<string, string>();
const RECENT_PICTURES_MAX = 256;

function rememberPicture(key: string, make: () => string): string {
  const known = recentPictures.get(key);
  if (known !== undefined) return known;
  const made = make();
  if (made) {
    if (recentPictures.size >= RECENT_PICTURES_MAX) {
      recentPictures.delete(recentPictures.keys().next().value as string);
    }
    recentPictures.set(key, made);
  }
  return made;
}

/**
 * The barcode of `text` as SVG markup at the renderer's size, or "" when it cannot be made. Print pages
 * carry this markup as it is: a page with a thousand barcodes lays them out far faster as part of its
 * own document than as a thousand separate pictures.
 */
export function getBarcodeSVG(text: string, lb: LabelFields): string {
  return rememberPicture(barcodeKey(text, lb), () => {
    try {
      return symbolSvgMarkup(barcodeAt(text, lb), 0, 0);
    } catch (error) {
      console.warn("Barcode:", failureMessage(error));
      return "";
    }
  });
}

/**
 * Print form of a barcode as a picture: an SVG data URL of the symbol at the renderer's size, or ""
 * when it cannot be made.
 */
export function getBarcodeDataURL(text: string, lb: LabelFields): string {
  const markup = getBarcodeSVG(text, lb);
  return markup ? "data:image/svg+xml;charset=utf-8," + encodeURIComponent(markup) : "";
}

/**
 * Print form of a QR code: a PNG data URL of the symbol, `size` px square (80 when 0), or "" when the
 * encoder fails. Ready at once: the encoder works synchronously, so no caller has to wait for it.
 */
export async function getQRDataURL(text: string, size: number): Promise<string> {
  return rememberPicture(`qr\u0000${text}\u0000${size || 80}`, () => {
    try {
      // One drawing surface serves every code of a run: a new one per code costs about as much as
      // encoding the code.
      qrScratch ??= document.createElement("canvas");
      return makeQRCanvas(text, size || 80, qrScratch).toDataURL("image/png");
    } catch (error) {
      console.warn("QR:", failureMessage(error));
      return "";
    }
  });
}

/**
 * Export form of a barcode, in page coordinates (the caller has applied the label's rotation): the
 * symbol on its white ground at (x, y), or the "Barcode: " error line there.
 */
export function drawBarcodeOnCanvas(
  ctx: CanvasRenderingContext2D,
  text: string,
  lb: LabelFields,
): void {
  paintItems(ctx, barcodeItems(text, lb as Label, canvasMeasure), NO_RESOURCES);
}

/** Export form of a QR code: the symbol filling a white `qrSize` square at (x, y); nothing when the encoder fails. */
export function drawQROnCanvas(ctx: CanvasRenderingContext2D, text: string, lb: LabelFields): void {
  try {
    paintItems(
      ctx,
      qrLayout(text, readNumber(lb.x, 0), readNumber(lb.y, 0), qrSizePx(lb)).items,
      NO_RESOURCES,
    );
  } catch (error) {
    console.warn("QR:", failureMessage(error));
  }
}

const NO_RESOURCES = { picture: () => null, background: null, pageWidthPx: 0, pageHeightPx: 0 };

expose({ getBarcodeDataURL, getBarcodeSVG, getQRDataURL, drawBarcodeOnCanvas, drawQROnCanvas });
