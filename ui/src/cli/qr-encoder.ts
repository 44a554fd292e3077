// The export command's QR encoder: the designer's own encoder, run by the host in a second script
// engine on a thread of its own, so that the codes of the coming sheets are made while the program
// lays out the current ones (as the page's QR worker does for the dialog).
import "./runtime.ts";
import { encodeQrModules } from "../output/qr-modules.ts";

/**
 * The symbols of the texts (a JSON list) packed one after the other: each a 16-bit side in modules
 * (0 for a text the encoder cannot take), then side × side bytes, 1 for a dark module.
 */
function encodeQrBatch(textsJson: string): Uint8Array {
  const symbols = (JSON.parse(textsJson) as string[]).map(encodeQrModules);
  let length = 0;
  for (const s of symbols) length += 2 + (s ? s.size * s.size : 0);
  const packed = new Uint8Array(length);
  let at = 0;
  for (const s of symbols) {
    const size = s ? s.size : 0;
    packed[at] = size >> 8;
    packed[at + 1] = size & 0xff;
    at += 2;
    if (s) {
      packed.set(s.data.subarray(0, size * size), at);
      at += size * size;
    }
  }
  return packed;
}

(globalThis as unknown as { encodeQrBatch: typeof encodeQrBatch }).encodeQrBatch = encodeQrBatch;
