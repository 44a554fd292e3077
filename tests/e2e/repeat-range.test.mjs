// On a page repeated across the sheet, the range a numbered label shows in the properties panel is
// the range the run prints: a QR and a number of a 10-up ticket, set up in the real window as a
// person does it, exported to PDF and read back (the codes with zbarimg, the numbers as text).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { startDesigner } from "./lib/designer.mjs";
import {
  decodeTyped,
  exportThroughDialog,
  pdfPages,
  renderPage,
} from "./lib/output.mjs";
import { clickOn, typeInto } from "./lib/person.mjs";

let session;
const dir = mkdtempSync(join(tmpdir(), "velumo-rango-"));

before(async () => {
  session = await startDesigner();
  await session.command("POST", "/window/rect", { x: 0, y: 0, width: 1920, height: 1080 });
});

after(async () => {
  await session?.quit();
  rmSync(dir, { recursive: true, force: true });
});

const click = (selector) => clickOn(session, selector);
const type = (selector, text) => typeInto(session, selector, text);

/** What the panel shows of the selected label's series. */
const panel = () =>
  session.execute(`return {
    from: document.getElementById("prop-from").value,
    to: document.getElementById("prop-to").value,
    next: document.querySelector("#prop-btn-nextSerie .prop-btn-detail").textContent.trim(),
  };`);

/** The sheet count the export dialog proposes. */
async function proposedSheets() {
  await session.execute("openExportModal(); return null;");
  const to = await session.execute("return document.getElementById('exp-to').value;");
  await session.execute("closeExportModal(); return null;");
  return Number(to);
}

/** The numbers read off one page of the PDF: the QR data's and the number labels' texts. */
function pageNumbers(pdf, page) {
  const png = renderPage(pdf, page, 150, join(dir, `pagina-${page}`));
  const codes = decodeTyped(png).map((s) => {
    const m = /^QR-Code:RIFA-(\d{4})$/.exec(s);
    assert.ok(m, `not a ticket's code: ${s}`);
    return Number(m[1]);
  });
  const text = execFileSync(
    "pdftotext",
    ["-f", String(page), "-l", String(page), pdf, "-"],
    { encoding: "utf8" },
  );
  const numbers = [...text.matchAll(/Nº (\d{4})/g)].map((m) => Number(m[1]));
  return { codes: codes.sort((a, b) => a - b), numbers: numbers.sort((a, b) => a - b) };
}

async function exportAll(name) {
  const sheets = await proposedSheets();
  const target = join(dir, name);
  const outcome = await exportThroughDialog(session, {
    format: "vector-pdf",
    to: sheets,
    target,
    timeoutMs: 240000,
  });
  assert.ok(outcome.done, JSON.stringify(outcome));
  // The dialog stays to say where the file went; "Cerrar" closes it.
  await click("#exp-close-btn");
  assert.equal(pdfPages(target), sheets);
  return { target, sheets };
}

test("the panel's Desde and Hasta under a repeat are the first and last numbers the PDF holds", async () => {
  // A QR with the ticket's code and a number beside it, first on one ticket per sheet.
  await click(`button[onclick="addLabel('qr')"]`);
  await type("#prop-varData", "RIFA-{N}");
  await type("#prop-digits", "4");
  await type("#prop-to", "100");
  assert.deepEqual(await panel(), { from: "1", to: "100", next: "(101 → 200)" });
  await click(`button[onclick="addLabel('num')"]`);
  await type("#prop-prefix", "Nº ");
  await type("#prop-digits", "4");
  // Beside the code, in mm (the panel's unit).
  await type("#prop-x", "58");
  await type("#prop-y", "18");

  // Ten tickets a sheet, to cut and stack, over 20 sheets: more than either label's own Hasta.
  await click("#btn-repeat");
  await type("#rp-sheets", "20");
  await click("#rp-apply");
  await click("#lbl-1");
  assert.deepEqual(await panel(), { from: "1", to: "200", next: "(201 → 400)" });
  await click("#lbl-2");
  assert.equal((await panel()).to, "200");

  let { target, sheets } = await exportAll("rango-200.pdf");
  assert.equal(sheets, 20);
  let first = pageNumbers(target, 1);
  let last = pageNumbers(target, sheets);
  // Sheet 1 holds the tickets 1, 21, 41…; the last sheet 20, 40 … 200.
  assert.deepEqual(first.codes, [1, 21, 41, 61, 81, 101, 121, 141, 161, 181]);
  assert.deepEqual(last.codes, [20, 40, 60, 80, 100, 120, 140, 160, 180, 200]);
  assert.deepEqual(first.numbers, first.codes);
  assert.deepEqual(last.numbers, last.codes);

  // Hasta drives the run: 50 numbers take 5 sheets, and the PDF ends at 50.
  await click("#lbl-1");
  await type("#prop-to", "50");
  assert.deepEqual(await panel(), { from: "1", to: "50", next: "(51 → 100)" });
  ({ target, sheets } = await exportAll("rango-50.pdf"));
  assert.equal(sheets, 5);
  last = pageNumbers(target, sheets);
  assert.deepEqual(last.codes, [5, 10, 15, 20, 25, 30, 35, 40, 45, 50]);
  assert.deepEqual(last.numbers, last.codes);
  await click("#lbl-2");
  assert.equal((await panel()).to, "50");
});
