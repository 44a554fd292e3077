// Where the web view loads a label's picture from: the picture's own bytes behind an object URL, made
// once per picture, never the data URL the record keeps it as. WebKit refuses data URLs of more than
// 64 MiB (a 50 MB photograph), so a label showed nothing and decoded to nothing. The design surface
// shows pictures from here and the rasteriser decodes them from here.
import { dataURLToBlob, decodePictureBlob, PictureRefusal } from "../background/picture-load.ts";
import { decodeFailedText } from "../background/picture-rules.ts";
import { embeddedPicture } from "./pictures.ts";
import { doc } from "./state.ts";

interface PictureBytes {
  blob: Blob;
  /** The object URL of `blob`, made when the surface first asks for it. */
  address: string | null;
}

/** By the data URL a label holds; pictures no label holds any more are let go as new ones come. */
const known = new Map<string, PictureBytes | null>();

/** Lets go of the pictures no label of the design holds. */
function forgetUnused(): void {
  const held = new Set(doc.labels.map((lb) => lb.imgSrc));
  for (const [dataURL, bytes] of known) {
    if (held.has(dataURL)) continue;
    if (bytes?.address) URL.revokeObjectURL(bytes.address);
    known.delete(dataURL);
  }
}

/** The bytes of an embedded picture, converted once; null when `dataURL` holds none or is damaged. */
function pictureBytes(dataURL: string): PictureBytes | null {
  if (known.has(dataURL)) return known.get(dataURL) ?? null;
  forgetUnused();
  let blob: Blob | null = null;
  try {
    blob = embeddedPicture(dataURL) ? dataURLToBlob(dataURL) : null;
  } catch {
    blob = null; // damaged base64
  }
  const bytes = blob ? { blob, address: null } : null;
  known.set(dataURL, bytes);
  return bytes;
}

/**
 * Records that `blob` holds the bytes of `dataURL` (a file just read into a label), so that showing
 * it does not convert the text back.
 */
export function knowPictureBytes(dataURL: string, blob: Blob): void {
  if (known.has(dataURL)) return;
  forgetUnused();
  known.set(dataURL, { blob, address: null });
}

/** The address that shows the picture of `dataURL`; "" when it holds no picture that can be read. */
export function pictureAddress(dataURL: string): string {
  const bytes = pictureBytes(dataURL);
  if (!bytes) return "";
  bytes.address ??= URL.createObjectURL(bytes.blob);
  return bytes.address;
}

/**
 * The picture of `dataURL` decoded in full; rejects with a PictureRefusal naming `name` when it
 * holds no picture or one that cannot be decoded.
 */
export function decodeStoredPicture(dataURL: string, name: string): Promise<HTMLImageElement> {
  const bytes = pictureBytes(dataURL);
  if (!bytes) return Promise.reject(new PictureRefusal(decodeFailedText(name)));
  return decodePictureBlob(bytes.blob, name);
}
