// The real program prints as a person prints: the designer's print dialog, then the system's print
// dialog answered on the display, to the system's file printer. What reaches the paper is measured
// on the printed PDF: page count, paper size, and lengths true to the millimetre.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { openDesign, exportThroughDialog, catchAlerts, PX_PER_MM } from "./lib/output.mjs";
import {
  darkBoxMm,
  filePrinter,
  openPrintDialogOn,
  pageGrey,
  pdfPages,
  presetFilePrinter,
  printThroughDialog,
} from "./lib/print.mjs";
import { startSession } from "./lib/webdriver.mjs";

const mm = (n) => n * PX_PER_MM;
const BLACK_SQUARE =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#000"/></svg>',
  );

// An A4 design of three sheets: the sheet number near the corner, a 200 mm line 0.5 mm thick from
// X 5 mm at Y 100 mm, and a black square of 10 mm whose corner stands at 200 mm from the left and
// top edges.
const DESIGN = {
  name: "Prueba de impresión",
  labels: [
    { id: 1, type: "num", name: "Número", x: 40, y: 40, from: 1, to: 3, digits: 3 },
    { id: 2, type: "line", name: "Línea", x: mm(5), y: mm(100), boxW: 20, strokeMm: 0.5 },
    {
      id: 3,
      type: "image",
      name: "Marca",
      x: mm(200),
      y: mm(200),
      boxW: 1,
      boxH: 1,
      imgFit: "fill",
      imgSrc: BLACK_SQUARE,
    },
  ],
};

const A4_PT = [(210 * 72) / 25.4, (297 * 72) / 25.4];
const nearly = (a, b, tolerance) => Math.abs(a - b) <= tolerance;

describe("print run", () => {
  let session;
  let printer;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    await catchAlerts(session);
    await session.setTimeouts({ script: 120000 });
    printer = await filePrinter(session);
  });
  after(() => session?.quit());

  test("every sheet and copy prints on the design's paper, at 100 %: a 200 mm line measures 200 mm", async () => {
    await openDesign(session, session.folders.root, DESIGN);
    const target = join(session.folders.root, "impreso.pdf");
    presetFilePrinter(session.folders, printer, target);
    const run = await printThroughDialog(session, { from: 1, to: 3, copies: 2, printer, target });
    assert.equal(run.done, `✓ 6 página(s) enviadas a ${printer}`, JSON.stringify(run));
    assert.equal(run.dialogLeft, false);

    const { pages, sizes } = pdfPages(target);
    assert.equal(pages, 6);
    for (const [w, h] of sizes) {
      assert.ok(nearly(w, A4_PT[0], 0.5) && nearly(h, A4_PT[1], 0.5), `${w} x ${h} pt`);
    }
    // The copies of a sheet follow each other.
    const text = execFileSync("pdftotext", ["-layout", target, "-"], { encoding: "utf8" });
    assert.deepEqual(
      text
        .split("\f")
        .map((page) => page.trim())
        .filter(Boolean),
      ["001", "001", "002", "002", "003", "003"],
    );
    const dpi = 508; // 20 pixels a millimetre
    for (const page of [1, 6]) {
      const grey = pageGrey(target, page, dpi);
      const line = darkBoxMm(grey, { left: 0, top: 95, right: 210, bottom: 105 });
      assert.ok(nearly(line.right - line.left, 200, 0.2), `page ${page}: line ${JSON.stringify(line)}`);
      assert.ok(nearly(line.left, 5, 0.2) && nearly(line.top, 100, 0.2), JSON.stringify(line));
      assert.ok(nearly(line.bottom - line.top, 0.5, 0.1), `thickness ${JSON.stringify(line)}`);
      const square = darkBoxMm(grey, { left: 150, top: 150, right: 210, bottom: 297 });
      for (const [side, want] of [
        ["left", 200],
        ["top", 200],
        ["right", 210],
        ["bottom", 210],
      ]) {
        // A picture's edges are drawn by the renderer's own scaling: a little looser than a line's.
        assert.ok(nearly(square[side], want, 0.3), `page ${page}: square ${JSON.stringify(square)}`);
      }
    }
  });

  test("a page of no standard size prints on paper of its own size", async () => {
    await openDesign(session, session.folders.root, {
      name: "Etiqueta",
      canvasW: Math.round(mm(100)),
      canvasH: Math.round(mm(60)),
      labels: [{ id: 1, type: "line", name: "Línea", x: mm(10), y: mm(30), boxW: 8, strokeMm: 0.5 }],
    });
    const target = join(session.folders.root, "etiqueta.pdf");
    presetFilePrinter(session.folders, printer, target);
    const run = await printThroughDialog(session, { from: 1, to: 1, printer, target });
    assert.equal(run.done, `✓ 1 página(s) enviadas a ${printer}`, JSON.stringify(run));
    const { pages, sizes } = pdfPages(target);
    assert.equal(pages, 1);
    const [w, h] = sizes[0];
    assert.ok(nearly(w, (100 * 72) / 25.4, 0.5) && nearly(h, (60 * 72) / 25.4, 0.5), `${w} x ${h} pt`);
    const line = darkBoxMm(pageGrey(target, 1, 508), { left: 0, top: 25, right: 100, bottom: 35 });
    assert.ok(nearly(line.left, 10, 0.2) && nearly(line.right, 90, 0.2), JSON.stringify(line));
  });

  test("the printer's calibration moves and scales every printed mark, is kept between starts, and never reaches an export", async () => {
    await openDesign(session, session.folders.root, DESIGN);
    // Calibrated as a person does: the dialog's fields typed, then "Guardar".
    await openPrintDialogOn(session, printer);
    const saved = await session.settle(`(async () => {
      document.getElementById("p-calibrate").click();
      const set = (id, v) => (document.getElementById(id).value = v);
      set("cal-offset-x", "3");
      set("cal-offset-y", "-2");
      set("cal-scale-x", "101");
      set("cal-scale-y", "99");
      document.getElementById("cal-save-btn").click();
      const shown = document.getElementById("p-correction").textContent;
      closePrintModal();
      return shown;
    })()`);
    assert.equal(
      saved.value,
      "Corrección: X +3,0 mm, Y −2,0 mm; escala X 101,0 %, Y 99,0 %",
      JSON.stringify(saved),
    );

    const printed = join(session.folders.root, "calibrado.pdf");
    presetFilePrinter(session.folders, printer, printed);
    const run = await printThroughDialog(session, { from: 1, to: 1, printer, target: printed });
    assert.equal(run.done, `✓ 1 página(s) enviadas a ${printer}`, JSON.stringify(run));
    const exported = join(session.folders.root, "exportado.pdf");
    const exportRun = await exportThroughDialog(session, {
      format: "vector-pdf",
      to: 1,
      target: exported,
    });
    assert.ok(exportRun.done, JSON.stringify(exportRun));

    const dpi = 508;
    const lineOf = (file) => darkBoxMm(pageGrey(file, 1, dpi), { left: 0, top: 90, right: 215, bottom: 110 });
    const squareOf = (file) =>
      darkBoxMm(pageGrey(file, 1, dpi), { left: 150, top: 150, right: 215, bottom: 297 });
    // Printed: each mark at 1.01·x + 3 mm across and 0.99·y − 2 mm down.
    const line = lineOf(printed);
    assert.ok(nearly(line.left, 5 * 1.01 + 3, 0.2), `line ${JSON.stringify(line)}`);
    assert.ok(nearly(line.right - line.left, 200 * 1.01, 0.2), `line ${JSON.stringify(line)}`);
    assert.ok(nearly(line.top, 100 * 0.99 - 2, 0.2), `line ${JSON.stringify(line)}`);
    const square = squareOf(printed);
    assert.ok(nearly(square.left, 200 * 1.01 + 3, 0.3), `square ${JSON.stringify(square)}`);
    assert.ok(nearly(square.top, 200 * 0.99 - 2, 0.3), `square ${JSON.stringify(square)}`);
    assert.ok(nearly(square.bottom - square.top, 10 * 0.99, 0.3), `square ${JSON.stringify(square)}`);
    // Exported: every mark where the design has it.
    const exportedLine = lineOf(exported);
    assert.ok(nearly(exportedLine.left, 5, 0.2) && nearly(exportedLine.right, 205, 0.2), JSON.stringify(exportedLine));
    assert.ok(nearly(exportedLine.top, 100, 0.2), JSON.stringify(exportedLine));
    const exportedSquare = squareOf(exported);
    assert.ok(nearly(exportedSquare.left, 200, 0.3) && nearly(exportedSquare.top, 200, 0.3), JSON.stringify(exportedSquare));

    // Started again on the same data, the print dialog shows the printer's correction.
    const folders = session.folders;
    await session.quit({ keepFolders: true });
    session = await startSession({ folders });
    await session.waitForDesigner();
    await openDesign(session, folders.root, DESIGN);
    assert.equal(
      await openPrintDialogOn(session, printer),
      "Corrección: X +3,0 mm, Y −2,0 mm; escala X 101,0 %, Y 99,0 %",
    );
  });
});
