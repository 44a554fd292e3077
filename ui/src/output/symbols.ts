// Barcode and QR pictures of a label's symbol text: the editor's failure texts, the pictures the
// page can ask for by name, and the export form drawn onto a canvas. Every form comes from one
// layout of the bars and modules.
import QRCode from "qrcode";
import { qrInput } from "./qr-eci.ts";
import type { LabelFields } from "../content/values.ts";
import { readNumber } from "../content/values.ts";
import { expose } from "../expose.ts";
import { paintItems } from "./raster-paint.ts";
import { barcodeItems } from "./sheet-layout.ts";
import type { Label } from "../document/label.ts";
import { barcodeLayout, qrLayout, type SymbolLayout } from "./symbol-layout.ts";
import { layoutSvgMarkup } from "./layout-svg.ts";
import { qrModules } from "./qr-modules.ts";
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

/** What makes a barcode's drawing what it is: its text and every setting of the renderer. */
function barcodeKey(text: string, lb: LabelFields): string {
  return "bar\u0000" + text + "\u0000" + JSON.stringify(barcodeOptions(lb));
}

/**
 * Whether symbols could be made, by kind, text and settings: a design often shows the same code
 * on many labels, and the surface asks once per label. Null when the symbol can be made.
 */
const knownFailures = new Map<string, string | null>();
const KNOWN_FAILURES_MAX = 512;

function remembered(key: string, find: () => string | null): string | null {
  let known = knownFailures.get(key);
  if (known === undefined) {
    known = find();
    if (knownFailures.size >= KNOWN_FAILURES_MAX) {
      knownFailures.delete(knownFailures.keys().next().value as string);
    }
    knownFailures.set(key, known);
  }
  return known;
}

/**
 * Editor form of a symbol that cannot be made: "Error: " and the renderer's reason for a barcode,
 * "QR error" for a QR code; null when label `lb` can show `text`.
 */
export function symbolFailure(lb: LabelFields, text: string): string | null {
  if (lb.type === "qr") {
    return remembered(`qr\u0000${text}`, () => {
      try {
        qrModules(text);
        return null;
      } catch {
        return QR_ERROR_TEXT;
      }
    });
  }
  return remembered(barcodeKey(text, lb), () => {
    try {
      barcodeAt(text, lb);
      return null;
    } catch (error) {
      return barcodeErrorText(error);
    }
  });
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

/** The barcode of `text` as SVG markup at the renderer's size, or "" when it cannot be made. */
export function getBarcodeSVG(text: string, lb: LabelFields): string {
  return rememberPicture(barcodeKey(text, lb), () => {
    try {
      const symbol = barcodeAt(text, lb);
      return layoutSvgMarkup(symbol.items, { x: 0, y: 0, ...symbol });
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
