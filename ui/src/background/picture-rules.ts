// Pure rules for picture and PDF files chosen by the user: their real kind by their first bytes, their
// size and resolution read from the header, the limits they must meet before anything decodes them,
// and the page size a background takes from them.

import { wrapLibraryError } from "../library-words.ts";

/** Largest picture or PDF file taken, in bytes. */
export const PICTURE_MAX_BYTES = 100 * 1024 * 1024;
/** Largest picture taken, in pixels: decoding one holds four bytes per pixel in memory. */
export const PICTURE_MAX_PIXELS = 200_000_000;
/** A page side the page-size fields accept at most, in mm; a background never makes a larger one. */
export const BACKGROUND_PAGE_MAX_MM = 2000;
/** The resolution assumed for a picture that records none but would make a page beyond the largest. */
export const FALLBACK_SCAN_DPI = 300;
/** Recorded resolutions outside these bounds are placeholders (1 dpi, 65535 dpi), not measurements. */
const DPI_MIN = 10;
const DPI_MAX = 10000;

export type FileKind = "png" | "jpeg" | "gif" | "webp" | "bmp" | "svg" | "pdf" | "unknown";

/** What the header of a picture file tells before the picture is decoded. */
export interface PictureHeader {
  kind: FileKind;
  /** Pixel size as stored (before a JPEG's orientation turns it); 0 when the header gives none. */
  width: number;
  height: number;
  /** Recorded resolution in pixels per inch along the stored width and height; 0 when none. */
  dpiX: number;
  dpiY: number;
  /** Whether a JPEG's orientation turns it a quarter: width and height then swap on screen. */
  quarterTurn: boolean;
}

/** Reads `length` bytes of the file from `offset` (fewer at its end). */
export type ByteReader = (offset: number, length: number) => Promise<Uint8Array>;

const ascii = (bytes: Uint8Array, from: number, length: number): string =>
  String.fromCharCode(...bytes.subarray(from, from + length));

const startsWith = (bytes: Uint8Array, signature: readonly number[], at = 0): boolean =>
  signature.every((b, i) => bytes[at + i] === b);

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** The real kind of a file from its first bytes (a kilobyte or more), whatever its name says. */
export function sniffKind(head: Uint8Array): FileKind {
  if (startsWith(head, PNG_SIGNATURE)) return "png";
  if (startsWith(head, [0xff, 0xd8, 0xff])) return "jpeg";
  if (ascii(head, 0, 6) === "GIF87a" || ascii(head, 0, 6) === "GIF89a") return "gif";
  if (ascii(head, 0, 4) === "RIFF" && ascii(head, 8, 4) === "WEBP") return "webp";
  if (ascii(head, 0, 2) === "BM" && head.length >= 26) return "bmp";
  // Readers accept a PDF whose header comes after some leading bytes, within the first kilobyte.
  if (ascii(head, 0, Math.min(head.length, 1024)).includes("%PDF-")) return "pdf";
  const text = new TextDecoder().decode(head.subarray(0, 4096)).replace(/^\uFEFF/, "");
  if (/^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*(<!DOCTYPE svg[^>]*>\s*)?<svg[\s>]/i.test(text)) {
    return "svg";
  }
  return "unknown";
}

const u16be = (b: Uint8Array, i: number) => (b[i]! << 8) | b[i + 1]!;
const u32be = (b: Uint8Array, i: number) =>
  ((b[i]! << 24) >>> 0) + (b[i + 1]! << 16) + u16be(b, i + 2);
const u16le = (b: Uint8Array, i: number) => b[i]! | (b[i + 1]! << 8);
const u24le = (b: Uint8Array, i: number) => u16le(b, i) | (b[i + 2]! << 16);
const i32le = (b: Uint8Array, i: number) =>
  b[i]! | (b[i + 1]! << 8) | (b[i + 2]! << 16) | (b[i + 3]! << 24);

const emptyHeader = (kind: FileKind): PictureHeader => ({
  kind,
  width: 0,
  height: 0,
  dpiX: 0,
  dpiY: 0,
  quarterTurn: false,
});

/** A recorded resolution worth believing, or 0. */
function plausibleDpi(dpi: number): number {
  return Number.isFinite(dpi) && dpi >= DPI_MIN && dpi <= DPI_MAX ? dpi : 0;
}

async function pngHeader(read: ByteReader, size: number): Promise<PictureHeader> {
  const header = emptyHeader("png");
  const ihdr = await read(8, 16);
  if (ihdr.length < 16 || ascii(ihdr, 4, 4) !== "IHDR") return header;
  header.width = u32be(ihdr, 8);
  header.height = u32be(ihdr, 12);
  // pHYs must come before the image data: walk the chunk headers up to there.
  let at = 8;
  for (let chunks = 0; chunks < 4096 && at + 8 <= size; chunks++) {
    const head = await read(at, 8);
    if (head.length < 8) break;
    const length = u32be(head, 0);
    const type = ascii(head, 4, 4);
    if (type === "IDAT" || type === "IEND") break;
    if (type === "pHYs" && length >= 9) {
      const body = await read(at + 8, 9);
      // Unit 1 is the metre; unit 0 gives only the pixels' aspect.
      if (body.length === 9 && body[8] === 1) {
        header.dpiX = plausibleDpi(u32be(body, 0) * 0.0254);
        header.dpiY = plausibleDpi(u32be(body, 4) * 0.0254);
      }
      break;
    }
    at += 12 + length;
  }
  return header;
}

/** Resolution and orientation from a JPEG's EXIF block (a TIFF structure after "Exif\0\0"). */
function exifFields(tiff: Uint8Array): { dpiX: number; dpiY: number; quarterTurn: boolean } {
  const none = { dpiX: 0, dpiY: 0, quarterTurn: false };
  if (tiff.length < 8) return none;
  const little = ascii(tiff, 0, 2) === "II";
  if (!little && ascii(tiff, 0, 2) !== "MM") return none;
  const u16 = (i: number) => (little ? u16le(tiff, i) : u16be(tiff, i));
  const u32 = (i: number) => (little ? i32le(tiff, i) >>> 0 : u32be(tiff, i));
  const ifd = u32(4);
  if (ifd + 2 > tiff.length) return none;
  const count = u16(ifd);
  let xRes = 0;
  let yRes = 0;
  let unit = 2;
  let orientation = 1;
  for (let k = 0; k < count; k++) {
    const entry = ifd + 2 + k * 12;
    if (entry + 12 > tiff.length) break;
    const tag = u16(entry);
    const rational = () => {
      const at = u32(entry + 8);
      if (at + 8 > tiff.length) return 0;
      const den = u32(at + 4);
      return den === 0 ? 0 : u32(at) / den;
    };
    if (tag === 0x011a) xRes = rational();
    else if (tag === 0x011b) yRes = rational();
    else if (tag === 0x0128) unit = u16(entry + 8);
    else if (tag === 0x0112) orientation = u16(entry + 8);
  }
  // Unit 2 is the inch, 3 the centimetre; 1 means no absolute unit.
  const factor = unit === 2 ? 1 : unit === 3 ? 2.54 : 0;
  return {
    dpiX: plausibleDpi(xRes * factor),
    dpiY: plausibleDpi(yRes * factor),
    quarterTurn: orientation >= 5 && orientation <= 8,
  };
}

async function jpegHeader(read: ByteReader, size: number): Promise<PictureHeader> {
  const header = emptyHeader("jpeg");
  let jfif = { dpiX: 0, dpiY: 0 };
  let exif = { dpiX: 0, dpiY: 0, quarterTurn: false };
  let at = 2;
  for (let segments = 0; segments < 1024 && at + 4 <= size; segments++) {
    const head = await read(at, 4);
    if (head.length < 4 || head[0] !== 0xff) break;
    const marker = head[1]!;
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) break; // end of image, start of scan: no frame found
    const length = u16be(head, 2);
    if (length < 2) break;
    const isFrame =
      marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) {
      const body = await read(at + 4, 5);
      if (body.length === 5) {
        header.height = u16be(body, 1);
        header.width = u16be(body, 3);
      }
      break;
    }
    if (marker === 0xe0 && length >= 14) {
      const body = await read(at + 4, 12);
      if (ascii(body, 0, 5) === "JFIF\0") {
        // Units: 1 dots per inch, 2 dots per centimetre, 0 only the aspect.
        const factor = body[7] === 1 ? 1 : body[7] === 2 ? 2.54 : 0;
        jfif = {
          dpiX: plausibleDpi(u16be(body, 8) * factor),
          dpiY: plausibleDpi(u16be(body, 10) * factor),
        };
      }
    } else if (marker === 0xe1 && length > 8) {
      const body = await read(at + 4, length - 2);
      if (ascii(body, 0, 6) === "Exif\0\0") exif = exifFields(body.subarray(6));
    }
    at += 2 + length;
  }
  const useJfif = jfif.dpiX > 0 && jfif.dpiY > 0;
  header.dpiX = useJfif ? jfif.dpiX : exif.dpiX;
  header.dpiY = useJfif ? jfif.dpiY : exif.dpiY;
  header.quarterTurn = exif.quarterTurn;
  return header;
}

async function webpHeader(read: ByteReader): Promise<PictureHeader> {
  const header = emptyHeader("webp");
  const b = await read(0, 30);
  if (b.length < 30) return header;
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8 " && startsWith(b, [0x9d, 0x01, 0x2a], 23)) {
    header.width = u16le(b, 26) & 0x3fff;
    header.height = u16le(b, 28) & 0x3fff;
  } else if (chunk === "VP8L" && b[20] === 0x2f) {
    const bits = i32le(b, 21) >>> 0;
    header.width = (bits & 0x3fff) + 1;
    header.height = ((bits >>> 14) & 0x3fff) + 1;
  } else if (chunk === "VP8X") {
    header.width = u24le(b, 24) + 1;
    header.height = u24le(b, 27) + 1;
  }
  return header;
}

function bmpHeader(b: Uint8Array): PictureHeader {
  const header = emptyHeader("bmp");
  const dib = i32le(b, 14) >>> 0;
  if (dib === 12) {
    header.width = u16le(b, 18);
    header.height = u16le(b, 20);
  } else if (dib >= 40 && b.length >= 46) {
    header.width = Math.abs(i32le(b, 18));
    header.height = Math.abs(i32le(b, 22)); // negative for rows stored top-down
    header.dpiX = plausibleDpi(i32le(b, 38) * 0.0254);
    header.dpiY = plausibleDpi(i32le(b, 42) * 0.0254);
  }
  return header;
}

/**
 * The kind, pixel size and recorded resolution of a file, read from its header only. A kind it
 * cannot size (SVG, PDF, unknown) or a damaged header gives a width and height of 0.
 */
export async function readPictureHeader(read: ByteReader, size: number): Promise<PictureHeader> {
  const head = await read(0, 4096);
  const kind = sniffKind(head);
  switch (kind) {
    case "png":
      return pngHeader(read, size);
    case "jpeg":
      return jpegHeader(read, size);
    case "gif": {
      const header = emptyHeader("gif");
      if (head.length >= 10) {
        header.width = u16le(head, 6);
        header.height = u16le(head, 8);
      }
      return header;
    }
    case "webp":
      return webpHeader(read);
    case "bmp":
      return bmpHeader(head);
    default:
      return emptyHeader(kind);
  }
}

const MB = 1024 * 1024;
const megabytes = (bytes: number) => Math.ceil(bytes / MB);
const megapixels = (px: number) => Math.round(px / 1_000_000);
const quote = (name: string) => "«" + name + "»";

const PICTURE_KINDS_TEXT = "PNG, JPEG, GIF, WebP, BMP o SVG";
const BACKGROUND_KINDS_TEXT = "PNG, JPEG, GIF, WebP, BMP, SVG o PDF";

/**
 * Why a file cannot even be opened as a picture or PDF (empty, too heavy), or null. Checked on the
 * file's size alone, before any byte is read.
 */
export function fileSizeProblem(name: string, size: number): string | null {
  if (size === 0) return `El archivo ${quote(name)} está vacío.`;
  if (size > PICTURE_MAX_BYTES) {
    return (
      `El archivo ${quote(name)} pesa ${megabytes(size)} MB; ` +
      `el máximo para una imagen o un PDF es ${megabytes(PICTURE_MAX_BYTES)} MB.`
    );
  }
  return null;
}

/** Why a picture whose header was read cannot be used, or null. `allowPdf` when a PDF goes elsewhere. */
export function pictureProblem(
  name: string,
  header: PictureHeader,
  allowPdf: boolean,
): string | null {
  if (header.kind === "unknown" || (header.kind === "pdf" && !allowPdf)) {
    return (
      `${quote(name)} no es una imagen que Velumo pueda leer ` +
      `(se aceptan ${allowPdf ? BACKGROUND_KINDS_TEXT : PICTURE_KINDS_TEXT}).`
    );
  }
  if (header.kind === "pdf" || header.kind === "svg") return null;
  if (!(header.width > 0 && header.height > 0)) {
    return `La imagen ${quote(name)} está dañada: no se pudo leer su tamaño.`;
  }
  return pixelCountProblem(name, header.width, header.height);
}

/** Why a picture of `width` × `height` pixels is too large to decode, or null. */
export function pixelCountProblem(name: string, width: number, height: number): string | null {
  if (width * height <= PICTURE_MAX_PIXELS) return null;
  return (
    `La imagen ${quote(name)} mide ${width} × ${height} píxeles ` +
    `(${megapixels(width * height)} megapíxeles); el máximo es ` +
    `${megapixels(PICTURE_MAX_PIXELS)} megapíxeles.`
  );
}

/** The message when the web view could not decode a picture whose header looked right. */
export function decodeFailedText(name: string): string {
  return `No se pudo decodificar la imagen ${quote(name)}: el archivo está dañado o incompleto.`;
}

/** Page px per inch. */
const PAGE_DPI = 96;

/**
 * The page size in page px (96 per inch) that a background picture of `width` × `height` decoded
 * pixels makes:
 * - with a recorded resolution, its physical size, when that page fits within the largest page;
 * - otherwise one picture pixel per page px, as long as that page fits;
 * - a larger picture without a usable resolution is taken as a 300-DPI scan, and fitted within the
 *   largest page keeping its proportions if even that is too large.
 */
export function backgroundPageSize(
  width: number,
  height: number,
  dpiX: number,
  dpiY: number,
): { width: number; height: number } {
  const maxPx = (BACKGROUND_PAGE_MAX_MM / 25.4) * PAGE_DPI;
  const fits = (w: number, h: number) => w <= maxPx + 0.5 && h <= maxPx + 0.5;
  const at = (dx: number, dy: number) => ({
    width: Math.max(1, Math.round((width / dx) * PAGE_DPI)),
    height: Math.max(1, Math.round((height / dy) * PAGE_DPI)),
  });
  if (dpiX > 0 && dpiY > 0) {
    const physical = at(dpiX, dpiY);
    if (fits(physical.width, physical.height)) return physical;
  }
  if (fits(width, height)) return { width, height };
  const scan = at(FALLBACK_SCAN_DPI, FALLBACK_SCAN_DPI);
  if (fits(scan.width, scan.height)) return scan;
  const shrink = maxPx / Math.max(width, height);
  return {
    width: Math.max(1, Math.floor(width * shrink)),
    height: Math.max(1, Math.floor(height * shrink)),
  };
}

/** The page size in page px of a PDF page whose viewport at scale 1 is `widthPt` × `heightPt` points. */
export function pdfPageSize(widthPt: number, heightPt: number): { width: number; height: number } {
  return {
    width: Math.round((widthPt / 72) * PAGE_DPI),
    height: Math.round((heightPt / 72) * PAGE_DPI),
  };
}

/** Largest rendering of a PDF page kept as the background picture, in pixels. */
export const PDF_RENDER_MAX_PIXELS = 36_000_000;

/**
 * The scale a PDF page of `widthPt` × `heightPt` is rendered at: `preferred`, or less when that
 * rendering would hold more than `maxPixels`.
 */
export function pdfRenderScale(
  widthPt: number,
  heightPt: number,
  preferred: number,
  maxPixels: number,
): number {
  const pixels = widthPt * heightPt * preferred * preferred;
  if (!(pixels > maxPixels)) return preferred;
  return preferred * Math.sqrt(maxPixels / pixels);
}

/** The Spanish reason a PDF could not be opened, from the renderer's failure. */
export function pdfOpenReason(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  const message = String((error as { message?: unknown } | null)?.message ?? error ?? "");
  if (name === "PasswordException" || /password/i.test(message)) {
    return wrapLibraryError("el PDF está protegido con contraseña", message);
  }
  if (name === "InvalidPDFException" || /invalid pdf/i.test(message)) {
    return wrapLibraryError("el archivo no es un PDF válido o está dañado", message);
  }
  return wrapLibraryError("no se pudo leer el PDF", message);
}
