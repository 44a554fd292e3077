// Which chosen files open as PDFs, how page choice stays within the document, and the texts shown.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  failureReason,
  isPdfFile,
  pdfPageInfoText,
  pdfStatusText,
  renderingPageText,
  targetPdfPage,
} from "../../../src/background/rules.ts";

test("a file is a PDF by its type or by a .pdf name in any letter case", () => {
  const cases: [{ type?: string; name?: string }, boolean][] = [
    [{ type: "application/pdf", name: "scan" }, true],
    [{ type: "", name: "plano.PDF" }, true],
    [{ type: "", name: "plano.Pdf" }, true],
    [{ type: "application/octet-stream", name: "a.pdf" }, true],
    [{ type: "image/png", name: "foto.png" }, false],
    [{ type: "image/jpeg", name: "pdf.jpg" }, false],
    [{ type: "", name: "informe.pdf.png" }, false],
    [{ type: "", name: "pdf" }, false],
    [{ type: "", name: "" }, false],
    [{}, false],
  ];
  for (const [file, expected] of cases) {
    assert.equal(isPdfFile(file), expected, JSON.stringify(file));
  }
});

test("page choice moves within 1..total and refuses to leave it", () => {
  const cases: [number, number, number, number | null][] = [
    [1, -1, 3, null],
    [1, 1, 3, 2],
    [2, 1, 3, 3],
    [3, 1, 3, null],
    [3, -1, 3, 2],
    [1, 1, 1, null],
    [2, 5, 3, null],
    [3, -2, 3, 1],
  ];
  for (const [current, delta, total, expected] of cases) {
    assert.equal(targetPdfPage(current, delta, total), expected, `${current}${delta}/${total}`);
  }
});

test("the page bar, status line and loading message read as the user sees them", () => {
  assert.equal(pdfPageInfoText(1, 3), "1 / 3");
  assert.equal(pdfStatusText(3, 3), "PDF: pág 3/3");
  assert.equal(renderingPageText(2, 7), "Renderizando página 2 de 7…");
});

test("a failure's reason is its message, whatever was thrown", () => {
  assert.equal(failureReason(new Error("Invalid PDF structure.")), "Invalid PDF structure.");
  assert.equal(failureReason("sin permiso"), "sin permiso");
  assert.equal(failureReason({ name: "X", message: "roto" }), "roto");
  assert.equal(failureReason(new TypeError("")), "TypeError");
});
