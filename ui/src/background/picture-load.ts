// The one way a picture chosen by the user is opened (background, image label, wizard logo): checked
// by its first bytes and its header before anything decodes it, then decoded from a Blob, never from a
// data URL (WebKit gives up on data URLs of more than about 64 MiB).
import {
  decodeFailedText,
  fileSizeProblem,
  pictureProblem,
  pixelCountProblem,
  readPictureHeader,
  type ByteReader,
  type PictureHeader,
} from "./picture-rules.ts";

/** A picture or PDF refused before or during decoding; the message is meant for the user. */
export class PictureRefusal extends Error {
  constructor(message: string) {
    super(message);
    this.name = "PictureRefusal";
  }
}

/** A decode that never ends (a stuck decoder) is reported as failed after this long. */
const DECODE_LIMIT_MS = 60_000;

function blobReader(blob: Blob): ByteReader {
  return async (offset, length) =>
    new Uint8Array(await blob.slice(offset, offset + length).arrayBuffer());
}

/**
 * The header of a chosen file once it passes the size, kind and pixel-count checks; rejects with a
 * PictureRefusal otherwise. A PDF passes only when `allowPdf` (the caller then opens it as a PDF).
 */
export async function checkPictureFile(
  file: Blob,
  name: string,
  allowPdf: boolean,
): Promise<PictureHeader> {
  const sizeProblem = fileSizeProblem(name, file.size);
  if (sizeProblem) throw new PictureRefusal(sizeProblem);
  let header: PictureHeader;
  try {
    header = await readPictureHeader(blobReader(file), file.size);
  } catch (error) {
    throw new PictureRefusal(`No se pudo leer el archivo «${name}» (${String(error)}).`);
  }
  const problem = pictureProblem(name, header, allowPdf);
  if (problem) throw new PictureRefusal(problem);
  return header;
}

/** Decodes a picture from a Blob; rejects with a PictureRefusal when the web view cannot. */
export function decodePictureBlob(blob: Blob, name: string): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(blob);
  const img = new Image();
  const decoded = new Promise<HTMLImageElement>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new PictureRefusal(decodeFailedText(name))),
      DECODE_LIMIT_MS,
    );
    img.onload = () => {
      // Decoded in full before it is used, so the first drawing does not stall the page.
      img
        .decode()
        .catch(() => undefined)
        .then(() => {
          clearTimeout(timer);
          if (img.naturalWidth > 0 && img.naturalHeight > 0) resolve(img);
          else reject(new PictureRefusal(decodeFailedText(name)));
        });
    };
    img.onerror = () => {
      clearTimeout(timer);
      reject(new PictureRefusal(decodeFailedText(name)));
    };
  });
  img.src = url;
  // The element keeps its decoded picture; the address is not needed once it has loaded.
  return decoded.finally(() => URL.revokeObjectURL(url));
}

/** Checks and decodes a picture file; the decoded size is checked again against the pixel limit. */
export async function openPictureFile(
  file: Blob,
  name: string,
  pdfAccepted = false,
): Promise<{ image: HTMLImageElement; header: PictureHeader }> {
  const header = await checkPictureFile(file, name, pdfAccepted);
  const image = await decodePictureBlob(file, name);
  const problem = pixelCountProblem(name, image.naturalWidth, image.naturalHeight);
  if (problem) throw new PictureRefusal(problem);
  return { image, header };
}

/** The MIME type stored for a picture of `kind` kept as it came. */
export function storedPictureType(kind: PictureHeader["kind"]): string | null {
  return kind === "png" ? "image/png" : kind === "jpeg" ? "image/jpeg" : null;
}

/** The MIME type of a picture file of `kind`, whatever the file's name or its own type say. */
export function pictureType(kind: PictureHeader["kind"]): string {
  const types: Partial<Record<PictureHeader["kind"], string>> = {
    png: "image/png",
    jpeg: "image/jpeg",
    gif: "image/gif",
    webp: "image/webp",
    bmp: "image/bmp",
    svg: "image/svg+xml",
  };
  return types[kind] ?? "application/octet-stream";
}

/** A Blob's bytes as a data URL of `type`. */
export function blobToDataURL(blob: Blob, type: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("no se pudo leer el archivo"));
    reader.readAsDataURL(new Blob([blob], { type }));
  });
}

/**
 * The picture held by a base64 image data URL as a Blob, or null when `url` is not one. Decoding
 * the text in pieces keeps a picture of tens of megabytes from needing one huge binary string.
 */
export function dataURLToBlob(url: string): Blob | null {
  const match = /^data:(image\/[a-z0-9.+-]+)(;[^,]*)?,/i.exec(url);
  if (!match) return null;
  const type = match[1]!.toLowerCase();
  const isBase64 = /;base64/i.test(match[2] ?? "");
  const body = url.slice(match[0].length);
  if (!isBase64) return new Blob([decodeURIComponent(body)], { type });
  const parts: Uint8Array<ArrayBuffer>[] = [];
  const CHUNK = 4 * 1024 * 1024; // a multiple of 4 base64 characters
  for (let at = 0; at < body.length; at += CHUNK) {
    const binary = atob(body.slice(at, at + CHUNK));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    parts.push(bytes);
  }
  return new Blob(parts, { type });
}
