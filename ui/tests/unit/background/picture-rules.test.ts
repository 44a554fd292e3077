// A chosen file's real kind, size and resolution from its first bytes, the limits it must meet before
// it is decoded, and the page size a background takes from it.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  BACKGROUND_PAGE_MAX_MM,
  PICTURE_MAX_BYTES,
  PICTURE_MAX_PIXELS,
  backgroundPageSize,
  fileSizeProblem,
  pdfOpenReason,
  pdfPageSize,
  pdfRenderScale,
  pictureProblem,
  readPictureHeader,
  sniffKind,
  type PictureHeader,
} from "../../../src/background/picture-rules.ts";
import { pxToMm } from "../../../src/document/units.ts";

const bytes = (...parts: (number[] | string | Uint8Array)[]): Uint8Array => {
  const out: number[] = [];
  for (const p of parts) {
    if (typeof p === "string") for (const c of p) out.push(c.charCodeAt(0));
    else out.push(...p);
  }
  return new Uint8Array(out);
};
const be16 = (n: number) => [(n >> 8) & 255, n & 255];
const be32 = (n: number) => [(n >>> 24) & 255, (n >> 16) & 255, (n >> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >> 8) & 255];
const le32 = (n: number) => [n & 255, (n >> 8) & 255, (n >> 16) & 255, (n >>> 24) & 255];

/** The chunks of a PNG up to its first image data (the CRCs are not looked at). */
function png(width: number, height: number, ppm?: [number, number, number]): Uint8Array {
  const chunk = (type: string, body: number[]) => [
    ...be32(body.length),
    ...bytes(type),
    ...body,
    0,
    0,
    0,
    0,
  ];
  return bytes(
    [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
    chunk("IHDR", [...be32(width), ...be32(height), 8, 6, 0, 0, 0]),
    chunk("tEXt", [...bytes("Comment\0hola")]),
    ppm ? chunk("pHYs", [...be32(ppm[0]), ...be32(ppm[1]), ppm[2]]) : [],
    chunk("IDAT", [1, 2, 3]),
  );
}

/** A JPEG's segments up to its frame header: JFIF density, an EXIF block, then SOF0. */
function jpeg(
  width: number,
  height: number,
  opts: {
    jfif?: [number, number, number];
    exif?: { dpi: number; unit: number; orientation?: number };
  } = {},
): Uint8Array {
  const segment = (marker: number, body: number[]) => [
    0xff,
    marker,
    ...be16(body.length + 2),
    ...body,
  ];
  const parts: number[][] = [[0xff, 0xd8]];
  if (opts.jfif) {
    const [units, x, y] = opts.jfif;
    parts.push(segment(0xe0, [...bytes("JFIF\0"), 1, 2, units, ...be16(x), ...be16(y), 0, 0]));
  }
  if (opts.exif) {
    // Little-endian TIFF: header, IFD0 with four entries, then the two rationals.
    const entries = 4;
    const ifdAt = 8;
    const dataAt = ifdAt + 2 + entries * 12 + 4;
    const entry = (tag: number, type: number, value: number[]) => [
      ...le16(tag),
      ...le16(type),
      ...le32(1),
      ...value,
    ];
    const tiff = [
      ...bytes("II"),
      ...le16(42),
      ...le32(ifdAt),
      ...le16(entries),
      ...entry(0x0112, 3, [...le16(opts.exif.orientation ?? 1), 0, 0]),
      ...entry(0x011a, 5, le32(dataAt)),
      ...entry(0x011b, 5, le32(dataAt + 8)),
      ...entry(0x0128, 3, [...le16(opts.exif.unit), 0, 0]),
      ...le32(0),
      ...le32(opts.exif.dpi),
      ...le32(1),
      ...le32(opts.exif.dpi),
      ...le32(1),
    ];
    parts.push(segment(0xe1, [...bytes("Exif\0\0"), ...tiff]));
  }
  parts.push(segment(0xdb, new Array(65).fill(1)));
  parts.push(
    segment(0xc0, [8, ...be16(height), ...be16(width), 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]),
  );
  parts.push([0xff, 0xda, 0, 2]);
  return bytes(...parts);
}

const gif = (w: number, h: number) => bytes("GIF89a", le16(w), le16(h), [0, 0, 0]);
const bmp = (w: number, h: number, ppm: number) =>
  bytes(
    "BM",
    le32(0),
    le32(0),
    le32(54),
    le32(40),
    le32(w),
    le32(-h),
    le16(1),
    le16(24),
    le32(0),
    le32(0),
    le32(ppm),
    le32(ppm),
    le32(0),
    le32(0),
  );
const webpLossless = (w: number, h: number) => {
  const bits = (w - 1) | ((h - 1) << 14);
  return bytes(
    "RIFF",
    le32(100),
    "WEBP",
    "VP8L",
    le32(80),
    [0x2f],
    le32(bits >>> 0),
    new Array(10).fill(0),
  );
};
const webpExtended = (w: number, h: number) =>
  bytes(
    "RIFF",
    le32(100),
    "WEBP",
    "VP8X",
    le32(10),
    [0, 0, 0, 0],
    [(w - 1) & 255, ((w - 1) >> 8) & 255, (w - 1) >> 16],
    [(h - 1) & 255, ((h - 1) >> 8) & 255, (h - 1) >> 16],
    new Array(10).fill(0),
  );

const header = (file: Uint8Array) =>
  readPictureHeader(async (offset, length) => file.slice(offset, offset + length), file.length);

test("a file's kind, pixel size and recorded resolution come from its bytes, not its name", async () => {
  // [what, bytes, kind, width, height, dpiX, dpiY]
  const cases: [string, Uint8Array, string, number, number, number, number][] = [
    ["PNG without pHYs", png(3000, 2000), "png", 3000, 2000, 0, 0],
    [
      "PNG at 300 DPI (11811 px per metre)",
      png(2480, 3508, [11811, 11811, 1]),
      "png",
      2480,
      3508,
      300,
      300,
    ],
    ["PNG with an aspect-only pHYs", png(100, 50, [1, 1, 0]), "png", 100, 50, 0, 0],
    ["PNG bomb: 40,000 × 40,000 in a few bytes", png(40000, 40000), "png", 40000, 40000, 0, 0],
    ["JPEG at 72 DPI (JFIF)", jpeg(800, 600, { jfif: [1, 72, 72] }), "jpeg", 800, 600, 72, 72],
    [
      "JPEG in dots per cm (JFIF)",
      jpeg(800, 600, { jfif: [2, 118, 118] }),
      "jpeg",
      800,
      600,
      299.72,
      299.72,
    ],
    [
      "JPEG with aspect-only JFIF and EXIF 300 DPI",
      jpeg(640, 480, { jfif: [0, 1, 1], exif: { dpi: 300, unit: 2 } }),
      "jpeg",
      640,
      480,
      300,
      300,
    ],
    [
      "JPEG with a placeholder density of 1 DPI",
      jpeg(640, 480, { jfif: [1, 1, 1] }),
      "jpeg",
      640,
      480,
      0,
      0,
    ],
    ["JPEG without density", jpeg(12000, 9000), "jpeg", 12000, 9000, 0, 0],
    ["GIF", gif(320, 200), "gif", 320, 200, 0, 0],
    ["BMP at 96 DPI, rows top-down", bmp(50, 40, 3780), "bmp", 50, 40, 96.012, 96.012],
    ["WebP lossless", webpLossless(1000, 700), "webp", 1000, 700, 0, 0],
    ["WebP extended", webpExtended(20000, 15000), "webp", 20000, 15000, 0, 0],
    ["PDF", bytes("%PDF-1.7\n%âãÏÓ\n1 0 obj"), "pdf", 0, 0, 0, 0],
    [
      "SVG",
      bytes('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>'),
      "svg",
      0,
      0,
      0,
      0,
    ],
    ["text", bytes("hola, esto no es una imagen"), "unknown", 0, 0, 0, 0],
    ["empty", bytes(), "unknown", 0, 0, 0, 0],
    ["PNG cut inside its header", png(10, 10).slice(0, 20), "png", 0, 0, 0, 0],
  ];
  for (const [what, file, kind, width, height, dpiX, dpiY] of cases) {
    const h = await header(file);
    assert.equal(h.kind, kind, what);
    assert.equal(sniffKind(file), kind, what);
    assert.deepEqual([h.width, h.height], [width, height], what);
    assert.ok(
      Math.abs(h.dpiX - dpiX) < 0.01 && Math.abs(h.dpiY - dpiY) < 0.01,
      `${what}: ${h.dpiX}`,
    );
  }
});

test("a JPEG turned a quarter by its orientation says so", async () => {
  for (const [orientation, turned] of [
    [1, false],
    [3, false],
    [6, true],
    [8, true],
  ] as const) {
    const h = await header(jpeg(600, 400, { exif: { dpi: 150, unit: 2, orientation } }));
    assert.equal(h.quarterTurn, turned, `orientation ${orientation}`);
  }
});

const picture = (kind: PictureHeader["kind"], width: number, height: number): PictureHeader => ({
  kind,
  width,
  height,
  dpiX: 0,
  dpiY: 0,
  quarterTurn: false,
});

test("files are refused before decoding with a Spanish message naming what is wrong", () => {
  assert.equal(fileSizeProblem("a.png", 0), "El archivo «a.png» está vacío.");
  assert.match(
    fileSizeProblem("b.png", PICTURE_MAX_BYTES + 1)!,
    /^El archivo «b\.png» pesa 101 MB; el máximo .* es 100 MB\.$/,
  );
  assert.equal(fileSizeProblem("c.png", PICTURE_MAX_BYTES), null);

  const cases: [PictureHeader, boolean, RegExp | null][] = [
    [
      picture("png", 40000, 40000),
      true,
      /mide 40000 × 40000 píxeles \(1600 megapíxeles\); el máximo es 200 megapíxeles/,
    ],
    [picture("png", 20000, 10000), true, null], // exactly the limit
    [picture("jpeg", 20001, 10000), false, /megapíxeles/],
    [
      picture("unknown", 0, 0),
      true,
      /no es una imagen .* \(se aceptan PNG, JPEG, GIF, WebP, BMP, SVG o PDF\)/,
    ],
    [
      picture("pdf", 0, 0),
      false,
      /no es una imagen .* \(se aceptan PNG, JPEG, GIF, WebP, BMP o SVG\)/,
    ],
    [picture("pdf", 0, 0), true, null],
    [picture("svg", 0, 0), false, null],
    [picture("png", 0, 0), true, /está dañada: no se pudo leer su tamaño/],
  ];
  for (const [h, allowPdf, expected] of cases) {
    const problem = pictureProblem("f", h, allowPdf);
    if (expected === null) assert.equal(problem, null, JSON.stringify(h));
    else assert.match(problem ?? "", expected, JSON.stringify(h));
  }
  assert.equal(PICTURE_MAX_PIXELS, 200_000_000);
});

test("a background sets the page to its true size in millimetres", () => {
  // [what, width px, height px, dpiX, dpiY, page mm]
  const cases: [string, number, number, number, number, [number, number]][] = [
    ["a 300-DPI A4 scan", 2480, 3508, 300, 300, [210, 297]],
    ["a 72-DPI JPEG", 800, 600, 72, 72, [282, 212]],
    ["a 600-DPI A5 scan", 3496, 4961, 600, 600, [148, 210]],
    ["a picture without resolution: one pixel per page px", 3000, 2000, 0, 0, [794, 529]],
    ["a huge picture without resolution: taken as a 300-DPI scan", 12000, 9000, 0, 0, [1016, 762]],
    [
      "a recorded resolution that makes an absurd page is not believed",
      12000,
      9000,
      10,
      10,
      [1016, 762],
    ],
    ["too large even at 300 DPI: fitted within the largest page", 40000, 20000, 0, 0, [2000, 1000]],
  ];
  for (const [what, w, h, dx, dy, mm] of cases) {
    const page = backgroundPageSize(w, h, dx, dy);
    assert.deepEqual([pxToMm(page.width), pxToMm(page.height)], mm, what);
    assert.ok(pxToMm(Math.max(page.width, page.height)) <= BACKGROUND_PAGE_MAX_MM, what);
  }
});

test("a PDF page sets the page to its MediaBox in millimetres; a huge one renders smaller", () => {
  const a4 = pdfPageSize(595.28, 841.89);
  assert.deepEqual([a4.width, a4.height], [794, 1123]);
  assert.deepEqual([pxToMm(a4.width), pxToMm(a4.height)], [210, 297]);
  const letter = pdfPageSize(612, 792);
  assert.deepEqual([pxToMm(letter.width), pxToMm(letter.height)], [216, 279]);

  assert.equal(pdfRenderScale(595.28, 841.89, 2, 36e6), 2);
  const big = pdfRenderScale(14400, 14400, 2, 36e6);
  assert.ok(big < 2 && Math.abs(14400 * big * 14400 * big - 36e6) < 1e3);
});

test("the PDF renderer's English failures reach the user as Spanish sentences", () => {
  const cases: [unknown, string][] = [
    [
      { name: "PasswordException", message: "No password given" },
      "el PDF está protegido con contraseña (No password given)",
    ],
    [
      { name: "InvalidPDFException", message: "Invalid PDF structure." },
      "el archivo no es un PDF válido o está dañado (Invalid PDF structure.)",
    ],
    [new Error("Something odd"), "no se pudo leer el PDF (Something odd)"],
  ];
  for (const [error, text] of cases) assert.equal(pdfOpenReason(error), text);
});
