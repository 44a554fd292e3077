// Barcode and QR pictures of a label's symbol text: the editor's vector form, print's data URLs, export's raster.
import JsBarcode from "jsbarcode";
import QRCode from "qrcode";
import type { LabelFields } from "../content/values.ts";
import { readNumber } from "../content/values.ts";
import { expose } from "../expose.ts";
import {
  BARCODE_TYPES,
  BARCODE_UNAVAILABLE_MESSAGE,
  QR_ERROR_TEXT,
  barcodeErrorText,
  barcodeOptions,
  exportBarcodeErrorText,
  failureMessage,
  qrSizePx,
} from "./symbols-options.ts";

export { qrSizePx } from "./symbols-options.ts";

/** Draws the barcode of `text` into an SVG or canvas element; throws the renderer's reason on failure. */
function renderBarcode(
  target: SVGSVGElement | HTMLCanvasElement,
  text: string,
  lb: LabelFields,
  scale = 1,
): void {
  if (typeof JsBarcode !== "function") throw new Error(BARCODE_UNAVAILABLE_MESSAGE);
  const options = barcodeOptions(lb, scale);
  // Only the eight symbologies are offered; anything else in a stored record must not reach the
  // renderer, which would look the name up among its own methods.
  if (!(BARCODE_TYPES as readonly string[]).includes(String(options.format))) {
    throw new Error(`Formato de código desconocido: ${options.format}`);
  }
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
}

function errorSpan(message: string): HTMLElement {
  const span = document.createElement("span");
  span.className = "symbol-error";
  span.textContent = message;
  return span;
}

/**
 * Editor form of a barcode: replaces `container`'s content with the symbol as a vector drawing, or
 * with the red error text when the renderer refuses the text.
 */
export function drawBarcodeInto(container: HTMLElement, text: string, lb: LabelFields): void {
  const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  try {
    renderBarcode(svg, text, lb);
    container.replaceChildren(svg);
  } catch (error) {
    container.replaceChildren(errorSpan(barcodeErrorText(error)));
  }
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
    text || " ",
    { width: Math.max(1, Math.round(widthPx)), errorCorrectionLevel: "M" },
    (error: Error | null | undefined) => {
      failure = error ?? null;
    },
  );
  if (failure) throw failure;
  return canvas;
}

/**
 * Editor form of a QR code: the symbol shown as a `size` px square in `container`, drawn at
 * `pixelRatio` device pixels per page px so that it stays sharp; "QR error" when the encoder fails.
 */
export function drawQRInto(
  container: HTMLElement,
  text: string,
  size: number,
  pixelRatio = 1,
): void {
  const side = size || 80;
  try {
    const canvas = makeQRCanvas(text, side * pixelRatio);
    canvas.className = "qr-symbol";
    canvas.style.width = `${side}px`;
    canvas.style.height = `${side}px`;
    container.replaceChildren(canvas);
  } catch {
    container.replaceChildren(errorSpan(QR_ERROR_TEXT));
  }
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
  const key = "bar\u0000" + text + "\u0000" + JSON.stringify(barcodeOptions(lb));
  return rememberPicture(key, () => {
    // The drawing never joins the page, so nothing of it can be left behind in the designer's view.
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    try {
      renderBarcode(svg, text, lb);
      return new XMLSerializer().serializeToString(svg);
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

/** Device pixels per page px of a drawing context, whatever rotation it carries. */
function contextScale(ctx: CanvasRenderingContext2D): number {
  const t = ctx.getTransform();
  return Math.max(1, Math.hypot(t.a, t.b));
}

/**
 * Export form of a barcode, in page coordinates (the caller has applied the label's rotation): the
 * symbol on a white ground at (x, y), or the "Barcode: " error line there.
 *
 * The symbol is drawn at the context's own resolution rather than at one pixel per page px and
 * enlarged, so that bar edges and text stay as sharp on an exported sheet as in print.
 */
export function drawBarcodeOnCanvas(
  ctx: CanvasRenderingContext2D,
  text: string,
  lb: LabelFields,
): void {
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const scale = contextScale(ctx);
  const symbol = document.createElement("canvas");
  ctx.save();
  try {
    renderBarcode(symbol, text, lb, scale);
    const w = symbol.width / scale;
    const h = symbol.height / scale;
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(x, y, w, h);
    ctx.drawImage(symbol, x, y, w, h);
  } catch (error) {
    ctx.fillStyle = "#c00";
    ctx.font = "11px Arial";
    ctx.textAlign = "left";
    ctx.textBaseline = "alphabetic";
    ctx.fillText(exportBarcodeErrorText(error), x, y + 12);
  } finally {
    ctx.restore();
    symbol.width = symbol.height = 0;
  }
}

/**
 * Export form of a QR code: the symbol filling a white `qrSize` square at (x, y), made at the context's
 * resolution; nothing when the encoder fails.
 */
export function drawQROnCanvas(ctx: CanvasRenderingContext2D, text: string, lb: LabelFields): void {
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const side = qrSizePx(lb);
  let symbol: HTMLCanvasElement;
  try {
    symbol = makeQRCanvas(text, side * contextScale(ctx));
  } catch (error) {
    console.warn("QR:", failureMessage(error));
    return;
  }
  ctx.save();
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(x, y, side, side);
  ctx.drawImage(symbol, x, y, side, side);
  ctx.restore();
  symbol.width = symbol.height = 0;
}

expose({ getBarcodeDataURL, getBarcodeSVG, getQRDataURL, drawBarcodeOnCanvas, drawQROnCanvas });
