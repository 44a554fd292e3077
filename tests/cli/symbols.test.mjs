// Every symbology the designer offers at every bar width it offers, read back from the export
// command's files at 300 and 600 DPI, vector and raster. All the symbols stand on one page, exported
// once as a vector PDF (rendered by pdftoppm at each resolution) and once as a PNG at each
// resolution; the pictures are cut into strips of whole rows of symbols and zbarimg reads all of
// them in one call. MSI and Pharmacode, which zbar has no decoder for, are read from their bar
// widths. A symbology added to the designer's list must get a sample here, or the table fails.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { runProgram, scratchFolder, writeProject } from "./lib.mjs";
import {
  barRuns,
  readMsi,
  readPgm,
  readPharmacode,
  readPng,
  writePgmStrip,
} from "../support/pictures.mjs";

const UI = new URL("../../ui/", import.meta.url);
const JsBarcode = createRequire(new URL("package.json", UI))("jsbarcode");

// What the properties panel offers, read from the designer's own source.
const optionsSource = readFileSync(new URL("src/output/symbols-options.ts", UI), "utf8");
const OFFERED_TYPES = [
  .../BARCODE_TYPES = \[([^\]]*)\]/.exec(optionsSource)[1].matchAll(/"([^"]+)"/g),
].map((m) => m[1]);
const [MIN_WIDTH, MAX_WIDTH, WIDTH_STEP] = /BAR_WIDTH_FIELD = \{([^}]*)\}/
  .exec(optionsSource)[1]
  .split(",")
  .map((part) => Number(part.split(":")[1]));
// The panel's steps, and 1.25 and 1.75 typed between them: EAN's nominal 0.33 mm module and
// its 140 %.
const WIDTHS = [
  ...Array.from(
    { length: Math.round((MAX_WIDTH - MIN_WIDTH) / WIDTH_STEP) + 1 },
    (_, k) => MIN_WIDTH + k * WIDTH_STEP,
  ),
  1.25,
  1.75,
].sort((a, b) => a - b);
// QR sizes: the panel's smallest and the default.
const QR_SIDES = [30, 80];

// The GS1 check digit of EAN and ITF-14 numbers.
const gs1Check = (digits) => {
  const sum = [...digits]
    .reverse()
    .reduce((s, d, i) => s + Number(d) * (i % 2 === 0 ? 3 : 1), 0);
  return digits + ((10 - (sum % 10)) % 10);
};
const pad = (k, n) => String(k).padStart(n, "0");

// For each symbology: the text of case k (each case its own, so a read names its case) and how it
// is read back: what zbarimg calls it, or the bar-width reader.
const SYMBOLOGIES = {
  CODE128: { text: (k) => String(1000 + k), zbar: "CODE-128" },
  CODE39: { text: (k) => String(10 + k), zbar: "CODE-39" },
  EAN13: { text: (k) => gs1Check(`200000000${pad(k, 3)}`), zbar: "EAN-13" },
  EAN8: { text: (k) => gs1Check(`20000${pad(k, 2)}`), zbar: "EAN-8" },
  ITF14: { text: (k) => gs1Check(`1000000000${pad(k, 3)}`), zbar: "I2/5" },
  MSI: { text: (k) => String(10 + k), bars: readMsi },
  pharmacode: { text: (k) => String(10 + k), bars: readPharmacode },
  codabar: { text: (k) => `A${10000 + k}B`, zbar: "Codabar" },
};

const BAR_HEIGHT = 24;
const PAGE_WIDTH = 2400; // page px: 15,000 pixels at 600 DPI
const GAP = 8;
const QUIET_MODULES = 10;

/** Every case of the table, placed on the page in rows: {name, label, zbar?, bars?, expected}. */
function tableCases() {
  const cases = [];
  OFFERED_TYPES.forEach((type) => {
    const symbology = SYMBOLOGIES[type];
    if (!symbology) return;
    WIDTHS.forEach((w, k) => {
      const text = symbology.text(k);
      const target = {};
      JsBarcode(target, text, { format: type, width: w });
      const modules = target.encodings.reduce((n, e) => n + e.data.length, 0);
      cases.push({
        name: `${type} at bar width ${w}`,
        width: (modules + 2 * QUIET_MODULES) * w,
        height: BAR_HEIGHT + 8 + 13,
        label: {
          type: "barcode",
          bcType: type,
          bcMode: "static",
          bcStatic: text,
          bcWidth: w,
          bcHeight: BAR_HEIGHT,
        },
        zbar: symbology.zbar && `${symbology.zbar}:${text}`,
        bars: symbology.bars,
        text,
      });
    });
  });
  QR_SIDES.forEach((side, k) => {
    const text = `VLM-QR-${k}`;
    cases.push({
      name: `QR of ${side} px`,
      width: side,
      height: side,
      label: { type: "qr", varData: text, qrSize: side },
      zbar: `QR-Code:${text}`,
      text,
    });
  });
  // Shelves of whole rows, each row's top and height kept for cutting the pictures into strips.
  const rows = [];
  let x = GAP;
  for (const c of cases) {
    let row = rows[rows.length - 1];
    if (!row || x + c.width + GAP > PAGE_WIDTH) {
      const top = row ? row.top + row.height + GAP : GAP;
      row = { top, height: 0 };
      rows.push(row);
      x = GAP;
    }
    c.label.x = x;
    c.label.y = row.top;
    row.height = Math.max(row.height, c.height);
    x += Math.ceil(c.width) + GAP;
  }
  const last = rows[rows.length - 1];
  return { cases, rows, pageHeight: last.top + last.height + GAP };
}

/** Rows grouped into strips of at most `maxPixels` at `scale`, as [top, bottom] in page px. */
function strips(rows, scale, maxPixels) {
  const out = [];
  for (const row of rows) {
    const strip = out[out.length - 1];
    const bottom = row.top + row.height + GAP / 2;
    if (strip && (bottom - strip[0]) * PAGE_WIDTH * scale * scale <= maxPixels)
      strip[1] = bottom;
    else out.push([row.top - GAP / 2, bottom]);
  }
  return out;
}

// zbarimg's XML: for each picture file, what it read there ("TYPE:data").
function readAll(files) {
  let xml = "";
  try {
    xml = execFileSync(
      "zbarimg",
      ["--xml", "--nodbus", "-Si25.min-length=14", ...files],
      { encoding: "utf8", maxBuffer: 1 << 26 },
    );
  } catch (error) {
    // 4: some picture held nothing it could read; the comparison below names what is missing.
    if (error.status !== 4) throw error;
    xml = error.stdout;
  }
  const found = new Map(files.map((f) => [f, []]));
  for (const [, href, body] of xml.matchAll(/<source href='([^']*)'>([\s\S]*?)<\/source>/g)) {
    for (const [, type, data] of body.matchAll(
      /<symbol type='([^']*)'[\s\S]*?<data><!\[CDATA\[([\s\S]*?)\]\]><\/data>/g,
    )) {
      found.get(href)?.push(`${type}:${data}`);
    }
  }
  return found;
}

// A strip of every picture fits ImageMagick's own limits (zbarimg reads through it).
const STRIP_PIXELS = 24e6;
const RESOLUTIONS = [300, 600];

describe("every symbology at every bar width reads back at 300 and 600 DPI, vector and raster", () => {
  const dir = scratchFolder("velumo-symbols-");
  const { cases, rows, pageHeight } = tableCases();
  /** "vector PDF at 300 DPI" → {scale, strips: [{file, top, grey}]} */
  const pictures = new Map();
  let found;
  after(() => rmSync(dir, { recursive: true, force: true }));

  before(async () => {
    const project = writeProject(
      dir,
      {
        v: 2,
        name: "Símbolos",
        canvasW: PAGE_WIDTH,
        canvasH: pageHeight,
        bgDataURL: null,
        ts: 0,
        labels: cases.map((c, i) => ({ id: i + 1, name: c.name, ...c.label })),
      },
      "simbolos.vlmox",
    );
    const exportAs = async (format, dpi, out) => {
      const args = ["export", project, "--out", out, "--format", format];
      const { status, stderr } = await runProgram(dpi ? [...args, "--dpi", String(dpi)] : args);
      assert.equal(status, 0, stderr);
    };

    const vector = join(dir, "simbolos.pdf");
    await exportAs("vector-pdf", 0, vector);
    const pagePts = /Page size:\s+([\d.]+) x/.exec(
      execFileSync("pdfinfo", [vector], { encoding: "utf8" }),
    )[1];
    for (const dpi of RESOLUTIONS) {
      // The page is whole millimetres; its content is drawn at 72 points per 96 page px.
      const scale = dpi / 96;
      const width = Math.round((pagePts * dpi) / 72);
      const parts = strips(rows, scale, STRIP_PIXELS).map(([top, bottom], i) => {
        const y = Math.round(top * scale);
        const base = join(dir, `vector-${dpi}-${i}`);
        const crop = ["-x", 0, "-y", y, "-W", width, "-H", Math.round(bottom * scale) - y];
        execFileSync("pdftoppm", [
          ...["-gray", "-r", dpi, ...crop, "-singlefile"].map(String),
          vector,
          base,
        ]);
        const file = `${base}.pgm`;
        return { file, top: y, grey: readPgm(readFileSync(file)) };
      });
      pictures.set(`vector PDF at ${dpi} DPI`, { scale, strips: parts });
    }

    for (const dpi of RESOLUTIONS) {
      const png = join(dir, `simbolos-${dpi}.png`);
      await exportAs("png", dpi, png);
      const grey = readPng(readFileSync(png));
      const scale = grey.width / PAGE_WIDTH;
      const parts = strips(rows, scale, STRIP_PIXELS).map(([top, bottom], i) => {
        const y = Math.round(top * scale);
        const height = Math.min(grey.height, Math.round(bottom * scale)) - y;
        const file = join(dir, `png-${dpi}-${i}.pgm`);
        writePgmStrip(file, grey, y, height);
        return { file, top: y, grey: readPgm(readFileSync(file)) };
      });
      rmSync(png);
      pictures.set(`PNG at ${dpi} DPI`, { scale, strips: parts });
    }

    found = readAll([...pictures.values()].flatMap((p) => p.strips.map((s) => s.file)));
  });

  test("every offered symbology has a sample in the table", () => {
    assert.ok(OFFERED_TYPES.length >= 8, `symbologies read from the source: ${OFFERED_TYPES}`);
    assert.ok(WIDTHS.length >= 19, `bar widths read from the source: ${WIDTHS}`);
    assert.deepEqual(
      OFFERED_TYPES.filter((type) => !SYMBOLOGIES[type]),
      [],
      "symbologies without a sample",
    );
  });

  for (const output of ["vector PDF", "PNG"]) {
    for (const dpi of RESOLUTIONS) {
      const title = `${output} at ${dpi} DPI`;
      test(title, () => {
        const { scale, strips: parts } = pictures.get(title);
        const read = new Set(parts.flatMap((s) => found.get(s.file)));
        const unread = [];
        for (const c of cases) {
          if (c.zbar) {
            if (!read.has(c.zbar)) unread.push(c.name);
            continue;
          }
          // A row through the middle of the bars, from inside the symbol's white ground.
          const y = Math.round((c.label.y + 4 + BAR_HEIGHT / 2) * scale);
          const strip = parts.find((s) => y >= s.top && y < s.top + s.grey.height);
          const modulePx = c.label.bcWidth * scale;
          const from = Math.round((c.label.x + 1) * scale);
          const runs = barRuns(strip.grey, y - strip.top, from, modulePx);
          const got = c.bars(runs, modulePx);
          if (got !== c.text) unread.push(`${c.name} (read "${got}")`);
        }
        assert.deepEqual(unread, [], `not read from the ${title}`);
      });
    }
  }
});
