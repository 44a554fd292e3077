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

export const BARCODE_UNAVAILABLE_MESSAGE =
  "Librería de códigos de barras no cargó — recarga la página";
export const QR_ERROR_TEXT = "QR error";
/** Error texts are cut to this many characters so that they fit inside a label's frame. */
const ERROR_MESSAGE_LENGTH = 40;

/** Fixed drawing settings of every barcode, in page px. */
const BARCODE_MARGIN_PX = 4;
const BARCODE_FONT_PX = 11;
/** The renderer's own gap between bars and text; scaled with the rest when drawn at output size. */
const BARCODE_TEXT_GAP_PX = 2;

/** The options passed to the barcode renderer for a label, at `scale` device pixels per page px. */
export function barcodeOptions(lb: LabelFields, scale = 1): JsBarcode.Options {
  const format = String(lb.bcType || "CODE128");
  const options: JsBarcode.Options = {
    format,
    width: (readNumber(lb.bcWidth, 2) || 2) * scale,
    height: (readNumber(lb.bcHeight, 40) || 40) * scale,
    displayValue: lb.bcShowText !== false,
    fontSize: BARCODE_FONT_PX * scale,
    margin: BARCODE_MARGIN_PX * scale,
    background: "#ffffff",
    lineColor: "#000000",
  };
  if (scale !== 1) options.textMargin = BARCODE_TEXT_GAP_PX * scale;
  return options;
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
