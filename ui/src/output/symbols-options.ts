// Settings and failure texts of barcode and QR pictures, shared by the editor, print and export forms.
import type JsBarcode from "jsbarcode";
import type { LabelFields } from "../content/values.ts";
import { readNumber } from "../content/values.ts";

/** The symbologies a barcode label may use, in the order the properties panel lists them. */
export const BARCODE_TYPES = [
  "CODE128",
  "CODE39",
  "EAN13",
  "EAN8",
  "ITF14",
  "MSI",
  "pharmacode",
  "codabar",
] as const;
export type BarcodeType = (typeof BARCODE_TYPES)[number];

/** The bar widths (one module, page px) the properties panel offers: its field's bounds and step. */
export const BAR_WIDTH_FIELD = { min: 1, max: 10, step: 0.5 } as const;

/** Every bar width the panel's field steps through, narrowest first. */
export function offeredBarWidths(): number[] {
  const { min, max, step } = BAR_WIDTH_FIELD;
  return Array.from({ length: Math.round((max - min) / step) + 1 }, (_, k) => min + k * step);
}

export const BARCODE_UNAVAILABLE_MESSAGE =
  "Librería de códigos de barras no cargó — recarga la página";
export const QR_ERROR_TEXT = "QR error";
/** Error texts are cut to this many characters so that they fit inside a label's frame. */
const ERROR_MESSAGE_LENGTH = 40;

/** Fixed drawing settings of every barcode, in page px. */
const BARCODE_MARGIN_PX = 4;
export const BARCODE_FONT_PX = 11;
/**
 * White space left and right of a linear symbol, in modules: scanners need about ten before the first
 * and after the last bar, or they do not find the symbol at all (a margin of a few pixels was two
 * modules, too little to read, above all over a background).
 */
export const QUIET_ZONE_MODULES = 10;

/** The options passed to the barcode renderer for a label, in page px. */
export function barcodeOptions(lb: LabelFields): JsBarcode.Options {
  const format = String(lb.bcType || "CODE128");
  const width = readNumber(lb.bcWidth, 2) || 2;
  const quietZone = Math.max(BARCODE_MARGIN_PX, QUIET_ZONE_MODULES * width);
  return {
    format,
    width,
    height: readNumber(lb.bcHeight, 40) || 40,
    displayValue: lb.bcShowText !== false,
    fontSize: BARCODE_FONT_PX,
    margin: BARCODE_MARGIN_PX,
    marginLeft: quietZone,
    marginRight: quietZone,
    background: "#ffffff",
    lineColor: "#000000",
  };
}

/** The side of a QR label's square picture in page px (80 when missing or 0). */
export function qrSizePx(lb: LabelFields): number {
  return readNumber(lb.qrSize, 80) || 80;
}

/** The message of a failure, whatever the thrower threw (the barcode renderer throws plain strings). */
export function failureMessage(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return "";
}

/** "Error: " and the first characters of the renderer's reason, as the editor shows a refused text. */
export function barcodeErrorText(error: unknown): string {
  return "Error: " + failureMessage(error).slice(0, ERROR_MESSAGE_LENGTH);
}

/** The text written in place of a barcode that an export could not draw. */
export function exportBarcodeErrorText(error: unknown): string {
  return "Barcode: " + (failureMessage(error) || "error").slice(0, ERROR_MESSAGE_LENGTH);
}

/** Colour of the line written where an export could not draw a barcode. */
export const BARCODE_ERROR_COLOR = "#cc0000";
