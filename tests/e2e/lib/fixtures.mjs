// Picture and PDF files for the real-program tests, made with the designer's own npm packages and
// the system's PDF tools (pdftoppm, qpdf) rather than kept as binary files in the repository.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { copyFileSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

const uiRequire = createRequire(new URL("../../../ui/package.json", import.meta.url));
const { PNG } = uiRequire("pngjs");
const { jsPDF } = uiRequire("jspdf");

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

/** One PNG chunk with its length and CRC. */
export const pngChunk = (type, body) => {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
};

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/**
 * An RGB PNG of random pixels: it barely compresses, so its file is about 3 bytes a pixel. Written
 * chunk by chunk with zlib, which is many times faster than encoding it pixel by pixel.
 */
export function noisePng(width, height) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const raw = randomBytes((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) raw[y * (width * 3 + 1)] = 0; // filter type "none"
  return Buffer.concat([
    PNG_SIGNATURE,
    pngChunk("IHDR", ihdr),
    pngChunk("IDAT", deflateSync(raw, { level: 0 })),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A PNG of `width` × `height` in two colours, left half red, right half green. */
export function makePng(width, height) {
  const png = new PNG({ width, height, colorType: 2, inputHasAlpha: true });
  {
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        const left = x < width / 2;
        png.data.set(left ? [200, 30, 30, 255] : [30, 160, 60, 255], i);
      }
    }
  }
  return PNG.sync.write(png, { colorType: 2 });
}

/** A PNG that declares 40,000 × 40,000 pixels in a file of a few hundred bytes (a decompression bomb). */
export function pngBomb() {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(40000, 0);
  ihdr.writeUInt32BE(40000, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  // The first rows only: enough for a decoder to begin allocating the whole picture.
  const rows = deflateSync(Buffer.alloc((40000 * 3 + 1) * 4));
  return Buffer.concat([
    PNG_SIGNATURE,
    pngChunk("IHDR", ihdr),
    pngChunk("IDAT", rows),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/**
 * A PNG damaged in transit: its header's checksum no longer matches, so the size reads but the
 * decoder refuses the file. (Damage inside the image data is shown as far as it decodes instead.)
 */
export function damagedPng() {
  const bad = Buffer.from(makePng(400, 300));
  const ihdrCrc = 8 + 8 + 13;
  bad.writeUInt32BE((bad.readUInt32BE(ihdrCrc) ^ 0xffffffff) >>> 0, ihdrCrc);
  return bad;
}

/** An A4 PDF (595.28 × 841.89 points) with a coloured block in its top-left corner. */
export function a4Pdf() {
  const pdf = new jsPDF({ unit: "pt", format: "a4" });
  pdf.setFillColor(0, 90, 200);
  pdf.rect(0, 0, 200, 200, "F");
  pdf.text("Fondo A4", 250, 400);
  return Buffer.from(pdf.output("arraybuffer"));
}

/**
 * Writes the test files into `folder` and returns their paths by name. Pictures with a recorded
 * resolution come from pdftoppm, which writes it (PNG pHYs, JPEG JFIF density).
 */
export function writeFixtures(folder) {
  const path = (name) => join(folder, name);
  writeFileSync(path("a4.pdf"), a4Pdf());
  execFileSync("qpdf", ["--encrypt", "u", "o", "256", "--", path("a4.pdf"), path("cifrado.pdf")]);
  execFileSync("pdftoppm", ["-png", "-r", "300", "-singlefile", path("a4.pdf"), path("escaneo-300")]);
  execFileSync("pdftoppm", ["-jpeg", "-r", "72", "-singlefile", path("a4.pdf"), path("foto-72")]);
  copyFileSync(path("a4.pdf"), path("plano-pdf.png"));
  copyFileSync(path("foto-72.jpg"), path("foto-jpeg.png"));
  writeFileSync(path("sin-resolucion.png"), makePng(1200, 800));
  writeFileSync(path("bomba.png"), pngBomb());
  writeFileSync(path("dañada.png"), damagedPng());
  writeFileSync(path("vacio.jpg"), Buffer.alloc(0));
  writeFileSync(path("azar.png"), randomBytes(64 * 1024));
  // A real PNG followed by zeros up to 101 MiB: sparse, so it costs the disk nothing.
  writeFileSync(path("pesada.png"), makePng(100, 100));
  truncateSync(path("pesada.png"), 101 * 1024 * 1024);
  return {
    pdf: path("a4.pdf"),
    encryptedPdf: path("cifrado.pdf"),
    scan300: path("escaneo-300.png"),
    photo72: path("foto-72.jpg"),
    pdfNamedPng: path("plano-pdf.png"),
    jpegNamedPng: path("foto-jpeg.png"),
    noResolution: path("sin-resolucion.png"),
    bomb: path("bomba.png"),
    damaged: path("dañada.png"),
    empty: path("vacio.jpg"),
    random: path("azar.png"),
    tooHeavy: path("pesada.png"),
  };
}

/** Whether a PNG file carries a pHYs chunk (a recorded resolution). */
export const hasPhys = (file) => readFileSync(file).includes(Buffer.from("pHYs", "latin1"));
