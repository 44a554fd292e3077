// What prints is what exports: one design holding every label type and the options that change how
// a label looks, printed to a PDF file through the system's print dialog and exported as a vector
// PDF by the real program, both rendered at 150 DPI by poppler. Cell by cell, the two pages agree
// pixel for pixel, allowing for anti-aliasing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { catchAlerts, exportThroughDialog, openDesign, PX_PER_MM } from "./lib/output.mjs";
import {
  differingPixels,
  filePrinter,
  pageRgb,
  presetFilePrinter,
  printThroughDialog,
} from "./lib/print.mjs";
import { startSession } from "./lib/webdriver.mjs";

const mm = (n) => n * PX_PER_MM;
const DPI = 150;

// A picture twice as wide as high, left half red and right half blue: fit and mirror show in it.
const HALVES =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">' +
      '<rect width="20" height="20" fill="#e00"/><rect x="20" width="20" height="20" fill="#00e"/></svg>',
  );

const series = { from: 1, to: 1, increment: 1, digits: 4, padChar: "0", prefix: "", suffix: "" };
const text = { fontFamily: "Arial", fontSize: 20, fontBold: false, fontItalic: false, color: "#000000" };

// Every label type, with the options that change its look; each gets a cell of the page.
const CASES = [
  ["number", { type: "num", ...series, ...text }],
  ["number, serif, bold italic, coloured, prefix", { type: "num", ...series, ...text, fontFamily: "Times New Roman", fontSize: 28, fontBold: true, fontItalic: true, color: "#c0392b", prefix: "Nº " }],
  ["number turned 30°", { type: "num", ...series, ...text, rotation: 30 }],
  ["variable text, monospace", { type: "text", ...text, fontFamily: "Courier New", varData: "Línea uno\nLínea dos" }],
  ["variable text, leading spaces", { type: "text", ...text, varData: "   sangría" }],
  ["fixed text, wrapped, left", { type: "statictext", ...text, fontSize: 14, staticText: "Texto fijo que se parte en varias líneas", boxW: 5, boxH: 2, align: "left" }],
  ["fixed text, centred", { type: "statictext", ...text, fontSize: 14, staticText: "Centrado\nen su caja", boxW: 5, boxH: 2, align: "center" }],
  ["fixed text, right, grows", { type: "statictext", ...text, fontSize: 14, staticText: "A la derecha\ny crece", boxW: 5, boxH: 0, align: "right" }],
  ["fixed text, cut by its box", { type: "statictext", ...text, fontSize: 16, staticText: "uno\ndos\ntres\ncuatro", boxW: 4, boxH: 1, align: "left" }],
  ["fixed text turned 90°", { type: "statictext", ...text, fontSize: 12, staticText: "Girado", boxW: 2.5, boxH: 1, rotation: 90, dx: 40 }],
  ["Code 128 of the series", { type: "barcode", ...series, bcType: "CODE128", bcMode: "serie", bcWidth: 1.5, bcHeight: 40, bcShowText: true }],
  ["EAN-13, fixed", { type: "barcode", ...series, bcType: "EAN13", bcMode: "static", bcStatic: "590123412345", bcWidth: 1.2, bcHeight: 40, bcShowText: true }],
  ["Code 39 without its text", { type: "barcode", ...series, bcType: "CODE39", bcMode: "template", prefix: "A-", bcWidth: 1, bcHeight: 40, bcShowText: false }],
  ["barcode that cannot be made", { type: "barcode", ...series, bcType: "EAN13", bcMode: "static", bcStatic: "ABC", bcWidth: 1, bcHeight: 40 }],
  ["QR code, small", { type: "qr", ...series, varData: "RIFA-{N}", qrSize: 60 }],
  ["QR code, long text", { type: "qr", ...series, varData: "https://velumo.example/t/{N}?largo=" + "x".repeat(60), qrSize: 110 }],
  ["picture, contain", { type: "image", imgSrc: HALVES, imgFit: "contain", boxW: 4, boxH: 3 }],
  ["picture, cover, mirrored", { type: "image", imgSrc: HALVES, imgFit: "cover", imgFlipH: true, boxW: 3, boxH: 3 }],
  ["picture, fill, upside down", { type: "image", imgSrc: HALVES, imgFit: "fill", imgFlipV: true, boxW: 5, boxH: 2 }],
  ["line", { type: "line", boxW: 5, strokeMm: 0.5, color: "#000000" }],
  ["thick red line turned 20°", { type: "line", boxW: 4, strokeMm: 2, color: "#d00000", rotation: 20 }],
  ["frame", { type: "rect", boxW: 5, boxH: 2.5, strokeMm: 0.3, color: "#000000" }],
  ["filled frame", { type: "rect", boxW: 5, boxH: 2.5, strokeMm: 1, color: "#1f4e9c", filled: true, fill: "#ffe9a8" }],
];

// Cells of 70 × 37 mm, three across; each label 5 mm in from its cell's corner.
const CELL_W_MM = 70;
const CELL_H_MM = 37;
const cellOf = (i) => ({ x: (i % 3) * CELL_W_MM, y: Math.floor(i / 3) * CELL_H_MM });

const DESIGN = {
  name: "Tabla",
  labels: CASES.map(([name, { dx = 0, ...fields }], i) => ({
    id: i + 1,
    name,
    x: mm(cellOf(i).x + 5) + dx,
    y: mm(cellOf(i).y + 5),
    ...fields,
  })),
};

const inkPixels = (p, area) => {
  let n = 0;
  for (let y = area.top; y < area.bottom; y++) {
    for (let x = area.left; x < area.right; x++) {
      const i = (y * p.width + x) * 3;
      if (p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2] < 600) n++;
    }
  }
  return n;
};

let session;
before(async () => {
  session = await startSession();
  await session.waitForDesigner();
  await catchAlerts(session);
  await session.setTimeouts({ script: 120000 });
});
after(() => session?.quit());

test("every label type and option prints exactly as the vector export draws it", async () => {
  await openDesign(session, session.folders.root, DESIGN);
  const printer = await filePrinter(session);
  const printed = join(session.folders.root, "impreso.pdf");
  presetFilePrinter(session.folders, printer, printed);
  const run = await printThroughDialog(session, { from: 1, to: 1, printer, target: printed });
  assert.equal(run.done, `✓ 1 página(s) enviadas a ${printer}`, JSON.stringify(run));
  const exported = join(session.folders.root, "exportado.pdf");
  const exportRun = await exportThroughDialog(session, { format: "vector-pdf", to: 1, target: exported });
  assert.ok(exportRun.done, JSON.stringify(exportRun));

  const a = pageRgb(printed, 1, DPI);
  const b = pageRgb(exported, 1, DPI);
  assert.deepEqual([a.width, a.height], [b.width, b.height], "the same paper");
  const pxPerMm = DPI / 25.4;
  const table = CASES.map(([name], i) => {
    const { x, y } = cellOf(i);
    const area = {
      left: Math.round(x * pxPerMm),
      top: Math.round(y * pxPerMm),
      right: Math.min(a.width, Math.round((x + CELL_W_MM) * pxPerMm)),
      bottom: Math.min(a.height, Math.round((y + CELL_H_MM) * pxPerMm)),
    };
    return { name, ink: inkPixels(b, area), differing: differingPixels(a, b, area) + differingPixels(b, a, area) };
  });
  // Each cell shows something, and the two files agree on every pixel of it.
  for (const row of table) assert.ok(row.ink > 20, `${row.name}: nothing drawn (${row.ink} pixels)`);
  assert.deepEqual(
    table.filter((row) => row.differing > 0),
    [],
    "cells where print and export differ",
  );
  const whole = { left: 0, top: 0, right: a.width, bottom: a.height };
  assert.equal(differingPixels(a, b, whole), 0, "the rest of the page");
});
