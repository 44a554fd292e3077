// The real program's export files read back with tools nobody here wrote: every symbology the
// designer offers and a QR code, in each output format, on a white page and over a photograph, each
// sheet's values read by zbarimg; the PDFs pass qpdf's check, embed their fonts and have the design's
// page size.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";
import {
  catchAlerts,
  decodeTyped,
  exportThroughDialog,
  fileBytes,
  loadPhotoBackground,
  openDesign,
  pageGrey,
  pdfFonts,
  pdfPageSizesMm,
  pdfPages,
  qpdfCheck,
  readPng,
  renderPage,
} from "./lib/output.mjs";
import { barRuns, readMsi, readPharmacode } from "../support/pictures.mjs";

const SHEETS = 3;

// The GS1 check digit of EAN and ITF-14 numbers.
const gs1Check = (digits) => {
  const sum = [...digits].reverse().reduce((s, d, i) => s + Number(d) * (i % 2 === 0 ? 3 : 1), 0);
  return digits + ((10 - (sum % 10)) % 10);
};

// One label per symbology, each counting up from its own first value; `read` names what zbarimg
// calls the symbology and what it reads for a value (EAN and ITF-14 gain their check digit, Codabar
// its start and stop characters, which are dropped before comparing). zbar has no MSI or Pharmacode
// decoder: those two are read from their bar widths below.
const SYMBOLS = [
  {
    bcType: "CODE128",
    from: 1001,
    digits: 8,
    zbar: "CODE-128",
    value: (t) => t,
  },
  { bcType: "CODE39", from: 2001, digits: 6, zbar: "CODE-39", value: (t) => t },
  {
    bcType: "EAN13",
    from: 590123412340,
    digits: 12,
    zbar: "EAN-13",
    value: gs1Check,
  },
  { bcType: "EAN8", from: 9638501, digits: 7, zbar: "EAN-8", value: gs1Check },
  {
    bcType: "ITF14",
    from: 1540014128870,
    digits: 13,
    zbar: "I2/5",
    value: gs1Check,
  },
  {
    bcType: "codabar",
    from: 31117013,
    digits: 8,
    zbar: "Codabar",
    value: (t) => t,
  },
  { bcType: "MSI", from: 1234, digits: 4, bars: "msi" },
  { bcType: "pharmacode", from: 1234, digits: 1, bars: "pharmacode" },
];
const QR = { from: 1, digits: 4, template: "https://velumo.example/t/{N}" };

const numberText = (from, digits, sheet) => String(from + sheet - 1).padStart(digits, "0");

const design = () => ({
  name: "Lectura",
  labels: [
    ...SYMBOLS.map((s, i) => ({
      id: i + 1,
      type: "barcode",
      name: s.bcType,
      x: 40 + (i % 2) * 380,
      y: 40 + Math.floor(i / 2) * 150,
      bcType: s.bcType,
      bcMode: "serie",
      bcWidth: 2,
      bcHeight: 60,
      from: s.from,
      to: s.from + SHEETS - 1,
      increment: 1,
      digits: s.digits,
    })),
    {
      id: 20,
      type: "qr",
      name: "QR",
      x: 560,
      y: 700,
      qrSize: 140,
      varData: QR.template,
      from: QR.from,
      to: QR.from + SHEETS - 1,
      increment: 1,
      digits: QR.digits,
    },
  ],
});

// What zbarimg should read on a sheet: "TYPE:value", sorted.
const expectedOnSheet = (sheet) =>
  [
    ...SYMBOLS.filter((s) => s.zbar).map(
      (s) => `${s.zbar}:${s.value(numberText(s.from, s.digits, sheet))}`,
    ),
    `QR-Code:${QR.template.replace("{N}", numberText(QR.from, QR.digits, sheet))}`,
  ].sort();

const withoutCodabarEnds = (read) => read.replace(/^(Codabar:)[A-D](.*)[A-D]$/, "$1$2");

// ---- Bar widths, for the symbologies zbar cannot read -------------------------------------------

function readBars(grey, pxPerPagePx, label, symbol) {
  const row = Math.round((label.y + 4 + label.bcHeight / 2) * pxPerPagePx);
  const runs = barRuns(grey, row, Math.round((label.x + 1) * pxPerPagePx));
  return symbol.bars === "msi" ? readMsi(runs) : readPharmacode(runs);
}

// ---- The formats ----------------------------------------------------------------------------------

const CASES = [
  { name: "vector PDF", format: "vector-pdf", dpi: 300 },
  { name: "raster PDF at 300 DPI", format: "pdf", dpi: 300 },
  { name: "raster PDF at 400 DPI", format: "pdf", dpi: 400 },
  { name: "raster PDF at 600 DPI", format: "pdf", dpi: 600 },
  { name: "PNG ZIP at 300 DPI", format: "png", dpi: 300 },
];

describe("export files read back", () => {
  let session;
  let folder;
  let labels;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    await catchAlerts(session);
    // A photograph of a whole A4 page at 300 DPI takes a while to make on a busy machine.
    await session.setTimeouts({ script: 180000 });
    folder = mkdtempSync(join(tmpdir(), "velumo-output-"));
    labels = design().labels;
    await openDesign(session, folder, design());
  });
  after(async () => {
    await session?.quit();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // Each page (a rendered PDF page or a ZIP's picture) as a picture file and its grey pixels.
  function pagesOf(file, { format, dpi }) {
    if (format === "png") {
      const dir = `${file}.d`;
      execFileSync("unzip", ["-q", "-o", file, "-d", dir]);
      const inner = join(dir, "Lectura");
      const entries = readdirSync(inner).sort();
      assert.deepEqual(
        entries,
        Array.from({ length: SHEETS }, (_, i) => `Lectura_${String(i + 1).padStart(4, "0")}.png`),
      );
      return entries.map((entry) => {
        const picture = join(inner, entry);
        return { picture, grey: () => readPng(readFileSync(picture)) };
      });
    }
    assert.equal(pdfPages(file), SHEETS);
    for (const size of pdfPageSizesMm(file)) {
      assert.ok(
        Math.abs(size.widthMm - 210) < 0.1 && Math.abs(size.heightMm - 297) < 0.1,
        JSON.stringify(size),
      );
    }
    assert.match(qpdfCheck(file), /No syntax or stream encoding errors found/);
    const fonts = pdfFonts(file);
    if (format === "vector-pdf")
      assert.ok(fonts.length > 0, "the vector PDF holds its text as text");
    for (const font of fonts) assert.ok(font.embedded, `font ${font.name} is embedded`);
    return Array.from({ length: SHEETS }, (_, i) => ({
      picture: renderPage(file, i + 1, dpi, `${file}-${i + 1}`),
      grey: () => pageGrey(file, i + 1, dpi),
    }));
  }

  for (const background of ["white", "photo"]) {
    for (const c of CASES) {
      test(`${c.name}, ${background === "white" ? "on a white page" : "over a photograph"}`, async () => {
        if (background === "photo") {
          const has = await session.execute("return !!bgDataURL;");
          if (!has) await loadPhotoBackground(session);
        }
        const ext = c.format === "png" ? "zip" : "pdf";
        const target = join(folder, `${c.format}-${c.dpi}-${background}.${ext}`);
        const outcome = await exportThroughDialog(session, {
          format: c.format,
          to: SHEETS,
          dpi: c.dpi,
          background: background === "photo",
          target,
        });
        assert.ok(outcome.done, JSON.stringify(outcome));
        const pages = pagesOf(target, c);
        pages.forEach((page, i) => {
          const sheet = i + 1;
          const read = decodeTyped(page.picture).map(withoutCodabarEnds);
          assert.deepEqual(read, expectedOnSheet(sheet), `sheet ${sheet}`);
          const grey = page.grey();
          const pxPerPagePx = grey.width / 794;
          SYMBOLS.forEach((s, k) => {
            if (!s.bars) return;
            assert.equal(
              readBars(grey, pxPerPagePx, labels[k], s),
              numberText(s.from, s.digits, sheet),
              `${s.bcType} on sheet ${sheet}`,
            );
          });
        });
      });
    }
  }
});

// ---- Background pictures ----------------------------------------------------------------------------

describe("a photograph chosen as background", () => {
  let session;
  let folder;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    await catchAlerts(session);
    await session.setTimeouts({ script: 180000 });
    folder = mkdtempSync(join(tmpdir(), "velumo-photo-"));
    await openDesign(session, folder, design());
    await loadPhotoBackground(session);
  });
  after(async () => {
    await session?.quit();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("is embedded once in a 50-sheet vector PDF, as the JPEG file it was", async (t) => {
    // The page decoded the file from a blob address; the record keeps the file's own bytes.
    const kept = await session.execute("return bgDataURL;");
    assert.match(kept, /^data:image\/jpeg;base64,/);
    const photo = Buffer.from(kept.slice(kept.indexOf(",") + 1), "base64");
    assert.ok(photo.length > 2e6, `a photograph of ${photo.length} bytes`);
    const target = join(folder, "foto-50.pdf");
    const outcome = await exportThroughDialog(session, {
      format: "vector-pdf",
      to: 50,
      background: true,
      target,
    });
    assert.ok(outcome.done, JSON.stringify(outcome));
    const drawings = execFileSync("pdfimages", ["-list", target], { encoding: "utf8" })
      .split("\n")
      .slice(2)
      .filter(Boolean)
      .map((line) => line.trim().split(/\s+/));
    assert.equal(drawings.length, 50, "on every page");
    assert.deepEqual([...new Set(drawings.map((f) => `${f[10]} ${f[8]}`))], [
      `${drawings[0][10]} jpeg`,
    ]);
    execFileSync("pdfimages", ["-all", "-f", "1", "-l", "1", target, join(folder, "fondo")]);
    assert.ok(readFileSync(join(folder, "fondo-000.jpg")).equals(photo), "the file's own bytes");
    const bytes = fileBytes(target);
    t.diagnostic(`photograph ${photo.length} bytes, PDF of 50 sheets ${bytes} bytes`);
    assert.ok(bytes < photo.length + 1024 * 1024, `${bytes} bytes over a photo of ${photo.length}`);
    assert.doesNotMatch(qpdfCheck(target), /WARNING/);
  });

  test("is stored once beneath the labels of a 50-sheet raster PDF, as the JPEG file it was", async (t) => {
    const kept = await session.execute("return bgDataURL;");
    const photo = Buffer.from(kept.slice(kept.indexOf(",") + 1), "base64");
    const target = join(folder, "foto-raster-50.pdf");
    const outcome = await exportThroughDialog(session, {
      format: "pdf",
      to: 50,
      dpi: 300,
      background: true,
      target,
    });
    assert.ok(outcome.done, JSON.stringify(outcome));
    // page, num, type, width, height, …, enc (8), interp, object (10)
    const drawings = execFileSync("pdfimages", ["-list", target], {
      encoding: "utf8",
    })
      .split("\n")
      .slice(2)
      .filter(Boolean)
      .map((line) => line.trim().split(/\s+/));
    const onEveryPage = [...new Set(drawings.map((f) => f[10]))].filter(
      (object) => new Set(drawings.filter((f) => f[10] === object).map((f) => f[0])).size === 50,
    );
    assert.equal(onEveryPage.length, 1, "one image drawn on every page");
    const background = drawings.filter((f) => f[10] === onEveryPage[0]);
    assert.equal(background.length, 50);
    assert.deepEqual([...new Set(background.map((f) => f[8]))], ["jpeg"]);
    execFileSync("pdfimages", ["-all", "-f", "1", "-l", "1", target, join(folder, "raster")]);
    const number = String(background[0][1]).padStart(3, "0");
    assert.ok(
      readFileSync(join(folder, `raster-${number}.jpg`)).equals(photo),
      "the file's own bytes",
    );
    const bytes = fileBytes(target);
    t.diagnostic(`photograph ${photo.length} bytes, raster PDF of 50 sheets ${bytes} bytes`);
    // Baked into every page, the photograph alone made each page several megabytes.
    assert.ok(
      bytes < photo.length + 50 * 512 * 1024,
      `${bytes} bytes over a photo of ${photo.length}`,
    );
    assert.doesNotMatch(qpdfCheck(target), /WARNING/);
  });
});

// ---- Vector and raster agree ------------------------------------------------------------------------

// One look per cell of a 3 × 4 grid of the A4 page (cells of 264 × 280 page px); (dx, dy) places the
// label's corner in its cell so that its turned content stays inside.
const LOOKS = [
  ["number", 20, 40, { type: "num", fontSize: 40, from: 7, digits: 3 }],
  ["number turned 90°", 200, 20, { type: "num", fontSize: 40, from: 7, digits: 3, rotation: 90 }],
  ["number turned 30°", 30, 30, { type: "num", fontSize: 40, from: 7, digits: 3, rotation: 30 }],
  [
    "bold italic text",
    10,
    60,
    {
      type: "text",
      varData: "Rifa Ñandú",
      fontSize: 30,
      fontBold: true,
      fontItalic: true,
    },
  ],
  [
    "fixed text, left",
    10,
    20,
    {
      type: "statictext",
      staticText: "Premio mayor:\nuna canasta",
      fontSize: 18,
      boxW: 6,
      align: "left",
    },
  ],
  [
    "fixed text, centred",
    10,
    20,
    {
      type: "statictext",
      staticText: "Premio mayor:\nuna canasta",
      fontSize: 18,
      boxW: 6,
      align: "center",
    },
  ],
  [
    "fixed text, right",
    10,
    20,
    {
      type: "statictext",
      staticText: "Premio mayor:\nuna canasta",
      fontSize: 18,
      boxW: 6,
      align: "right",
    },
  ],
  ["Code 128", 10, 40, { type: "barcode", bcType: "CODE128", from: 1234, digits: 8, bcWidth: 1.5 }],
  [
    "Code 128 turned 90°",
    200,
    10,
    {
      type: "barcode",
      bcType: "CODE128",
      from: 1234,
      digits: 8,
      bcWidth: 1,
      rotation: 90,
    },
  ],
  [
    "EAN-13 without its text",
    10,
    40,
    {
      type: "barcode",
      bcType: "EAN13",
      from: 590123412340,
      digits: 12,
      bcWidth: 1.5,
      bcShowText: false,
    },
  ],
  [
    "QR",
    40,
    40,
    {
      type: "qr",
      qrSize: 160,
      varData: "https://velumo.example/t/{N}",
      from: 5,
      digits: 4,
    },
  ],
  [
    "QR turned 45°",
    130,
    20,
    {
      type: "qr",
      qrSize: 150,
      varData: "https://velumo.example/t/{N}",
      from: 5,
      digits: 4,
      rotation: 45,
    },
  ],
];
const CELL = { w: 264, h: 280 };
const cellOf = (i) => ({ x: (i % 3) * CELL.w, y: Math.floor(i / 3) * CELL.h });

/** Exports one sheet of `looks`, one per cell, as a vector PDF and a PNG, and compares them cell by cell. */
const compareVectorAndRaster = (title, looks) =>
  describe(title, () => {
    let session;
    let folder;
    before(async () => {
      session = await startSession();
      await session.waitForDesigner();
      await catchAlerts(session);
      folder = mkdtempSync(join(tmpdir(), "velumo-match-"));
      await openDesign(session, folder, {
        name: "Comparación",
        labels: looks.map(([name, dx, dy, look], i) => ({
          id: i + 1,
          name,
          x: cellOf(i).x + dx,
          y: cellOf(i).y + dy,
          to: (look.from ?? 1) + 1,
          ...look,
        })),
      });
    });
    after(async () => {
      await session?.quit();
      if (folder) rmSync(folder, { recursive: true, force: true });
    });

    test("agree within a pixel, look by look", async () => {
      const dpi = 300;
      const vector = join(folder, "vector.pdf");
      const raster = join(folder, "raster.png");
      for (const [format, target] of [
        ["vector-pdf", vector],
        ["png", raster],
      ]) {
        const outcome = await exportThroughDialog(session, {
          format,
          to: 1,
          dpi,
          background: false,
          target,
        });
        assert.ok(outcome.done, JSON.stringify(outcome));
      }
      const a = pageGrey(vector, 1, dpi);
      const b = readPng(readFileSync(raster));
      const scale = dpi / 96;
      // A pixel differs when no pixel of the other picture within one pixel is near its grey.
      const near = (img, x, y, v) => {
        for (let yy = Math.max(0, y - 1); yy <= Math.min(img.height - 1, y + 1); yy++) {
          for (let xx = Math.max(0, x - 1); xx <= Math.min(img.width - 1, x + 1); xx++) {
            if (Math.abs(img.pixels[yy * img.width + xx] - v) <= 96) return true;
          }
        }
        return false;
      };
      const failures = [];
      looks.forEach(([name], i) => {
        const cell = cellOf(i);
        let ink = 0;
        let differing = 0;
        for (let y = Math.round(cell.y * scale); y < Math.round((cell.y + CELL.h) * scale); y++) {
          for (let x = Math.round(cell.x * scale); x < Math.round((cell.x + CELL.w) * scale); x++) {
            const va = a.pixels[y * a.width + x];
            const vb = b.pixels[y * b.width + x];
            if (va < 128 || vb < 128) ink++;
            if (!near(b, x, y, va) || !near(a, x, y, vb)) differing++;
          }
        }
        // Something was drawn, and at most 1 % of it differs beyond a pixel's shift.
        if (ink < 200 || differing > 0.01 * ink) failures.push({ name, ink, differing });
      });
      assert.deepEqual(failures, []);
    });
  });

compareVectorAndRaster("the vector PDF and the raster export of one sheet", LOOKS);

// Lines and rectangles: thin and thick strokes, a filled frame, a turned cut line.
const SHAPE_LOOKS = [
  ["hairline", 10, 40, { type: "line", boxW: 6, strokeMm: 0.2 }],
  ["thick red line", 10, 40, { type: "line", boxW: 6, strokeMm: 2, color: "#cc0000" }],
  ["vertical cut line", 120, 10, { type: "line", boxW: 6, strokeMm: 0.5, rotation: 90 }],
  ["frame", 10, 10, { type: "rect", boxW: 6, boxH: 6, strokeMm: 0.5 }],
  [
    "filled frame",
    10,
    10,
    { type: "rect", boxW: 6, boxH: 6, strokeMm: 1.5, filled: true, fill: "#555555" },
  ],
  [
    "filled box",
    10,
    10,
    { type: "rect", boxW: 5, boxH: 4, strokeMm: 0, filled: true, fill: "#000" },
  ],
];
compareVectorAndRaster("lines and rectangles in the vector PDF and the raster export", SHAPE_LOOKS);
