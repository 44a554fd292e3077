// QR symbols as their dark-module grids: what the layout draws from, made by the designer's one QR
// encoder, on the page or in the QR workers.
import QRCode from "qrcode";
import { qrInput } from "./qr-eci.ts";

/** A QR symbol's grid: `size` × `size` modules, row by row, 1 for dark. */
export interface QrModules {
  size: number;
  data: Uint8Array;
}

/** Texts to encode, as the page sends them to a QR worker. */
export interface QrEncodeRequest {
  id: number;
  texts: string[];
}

/** The symbols of one request, in its order; null where a text cannot be encoded (too long). */
export interface QrEncodeReply {
  id: number;
  symbols: (QrModules | null)[];
}

/**
 * The QR code of `text` (a single space when empty) at level M, with the UTF-8 ECI header when the
 * text is not ASCII; throws when it cannot be encoded.
 */
export function qrModules(text: string): QrModules {
  const symbol = QRCode.create(qrInput(text || " "), { errorCorrectionLevel: "M" });
  return { size: symbol.modules.size, data: symbol.modules.data };
}

/** `qrModules`, or null when the text cannot be encoded. */
export function encodeQrModules(text: string): QrModules | null {
  try {
    return qrModules(text);
  } catch {
    return null;
  }
}
