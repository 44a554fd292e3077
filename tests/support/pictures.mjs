// Pictures as the tests read them back: PNG and PGM files as grey levels, PGM strips for zbarimg,
// and the bar widths of the two symbologies zbar has no decoder for (MSI and Pharmacode); and small
// PNG pictures for designs to show.
import { writeFileSync } from "node:fs";
import { deflateSync, inflateSync } from "node:zlib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** The bytes of a PNG file of w × h RGB pixels coloured by `pixel(x, y)` → [r, g, b]. */
export function pngBytes(w, h, pixel) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc(h * (1 + 3 * w));
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) rows.set(pixel(x, y), y * (1 + 3 * w) + 1 + 3 * x);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// A PNG file's pixels as grey levels, {width, height, pixels}: grey, RGB, RGBA, grey with alpha or
// palette, 8 bits a channel (palette and grey also 1, 2 or 4 bits a pixel), not interlaced. Alpha
// is ignored: the export writes opaque pictures.
export function readPng(bytes) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let depth = 8;
  let colourType = 0;
  let palette = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      colourType = body[9];
      if (body[12] !== 0) throw new Error("only non-interlaced PNG");
      if (depth !== 8 && !(depth < 8 && (colourType === 0 || colourType === 3)))
        throw new Error(`PNG of ${depth} bits, colour type ${colourType}`);
    } else if (type === "PLTE") {
      palette = Buffer.alloc(length / 3);
      for (let i = 0; i < palette.length; i++)
        palette[i] = grey(body[3 * i], body[3 * i + 1], body[3 * i + 2]);
    } else if (type === "IDAT") {
      data.push(body);
    }
    offset += 12 + length;
  }
  if (colourType === 3 && !palette) throw new Error("palette PNG without PLTE");
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colourType];
  const raw = inflateSync(Buffer.concat(data));
  const stride = Math.ceil((width * channels * depth) / 8);
  // The filters work on bytes, one pixel's bytes back (at least one byte).
  const bpp = Math.max(1, (channels * depth) / 8);
  const previous = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  const pixels = Buffer.alloc(width * height);
  const greyScale = 255 / ((1 << depth) - 1);
  for (let y = 0; y < height; y++) {
    const start = y * (stride + 1);
    const filter = raw[start];
    for (let i = 0; i < stride; i++) {
      const value = raw[start + 1 + i];
      const a = i >= bpp ? line[i - bpp] : 0;
      const b = previous[i];
      const c = i >= bpp ? previous[i - bpp] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (value + predicted) & 0xff;
    }
    const row = y * width;
    if (depth < 8) {
      const perByte = 8 / depth;
      const mask = (1 << depth) - 1;
      for (let x = 0; x < width; x++) {
        const shift = 8 - depth * ((x % perByte) + 1);
        const index = (line[Math.floor(x / perByte)] >> shift) & mask;
        pixels[row + x] = colourType === 3 ? palette[index] : Math.round(index * greyScale);
      }
    } else if (colourType === 3) {
      for (let x = 0; x < width; x++) pixels[row + x] = palette[line[x]];
    } else {
      for (let x = 0; x < width; x++) {
        const p = x * channels;
        pixels[row + x] = channels < 3 ? line[p] : grey(line[p], line[p + 1], line[p + 2]);
      }
    }
    line.copy(previous);
  }
  return { width, height, pixels };
}

function grey(r, g, b) {
  return Math.round(0.299 * r + 0.587 * g + 0.114 * b);
}

// A binary PGM (as pdftoppm -gray writes it) as grey levels, {width, height, pixels}.
export function readPgm(pgm) {
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.toString("latin1", 0, 64));
  const [, width, height] = header.map(Number);
  return { width, height, pixels: pgm.subarray(header[0].length) };
}

// Rows `top` to `top + rows` of grey levels written as a PGM file, for a tool to read.
export function writePgmStrip(path, { width, pixels }, top, rows) {
  const header = Buffer.from(`P5\n${width} ${rows}\n255\n`, "latin1");
  writeFileSync(path, Buffer.concat([header, pixels.subarray(top * width, (top + rows) * width)]));
}

// Runs of dark and light along one row through the bars, from the symbol's white ground on: the
// first dark run starts the symbol, a light run far wider than any module ends it (wider than five
// modules when `modulePx`, the module's width in pixels, is known).
export function barRuns({ width, pixels }, row, fromX, modulePx = 0) {
  const dark = (x) => pixels[row * width + x] < 128;
  let x = fromX;
  while (x < width && !dark(x)) x++;
  const runs = [];
  while (x < width) {
    const isDark = dark(x);
    let length = 0;
    while (x < width && dark(x) === isDark) (x++, length++);
    const narrowest = modulePx || Math.min(...runs.map((r) => r.length).concat(length));
    if (!isDark && runs.length > 2 && length > (modulePx ? 5 : 6) * narrowest) break;
    runs.push({ dark: isDark, length });
  }
  return runs;
}

// Pharmacode: each bar narrow (1 module) or wide (3); read left to right, n = 2n + 1 or 2n + 2.
// Without the module's width, the narrowest bar is taken for one module.
export function readPharmacode(runs, modulePx = 0) {
  const bars = runs.filter((r) => r.dark).map((r) => r.length);
  const threshold = 2 * (modulePx || Math.min(...bars));
  return String(bars.reduce((n, b) => 2 * n + (b >= threshold ? 2 : 1), 0));
}

// MSI: a start bit 1, four bits per digit (1 = wide bar then narrow space, 0 = narrow then wide),
// then the stop pattern of narrow bar, wide space, narrow bar.
export function readMsi(runs, modulePx = 0) {
  const bars = runs.filter((r) => r.dark).map((r) => r.length);
  const threshold = 1.5 * (modulePx || Math.min(...bars));
  const bits = bars.map((b) => (b >= threshold ? 1 : 0));
  const data = bits.slice(1, bits.length - 2);
  let text = "";
  for (let i = 0; i + 4 <= data.length; i += 4) {
    text += String(data[i] * 8 + data[i + 1] * 4 + data[i + 2] * 2 + data[i + 3]);
  }
  return text;
}
