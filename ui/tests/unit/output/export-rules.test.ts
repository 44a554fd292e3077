// Values of an export run, the range check, file and entry names and progress texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  pdfPageFormat,
  rangeAccepted,
  readExportRun,
  sheetNumberText,
  zipEntryName,
  zipFileName,
  zipProgress,
  zipSafeName,
  pdfFileName,
  imageFileName,
  sizeGuard,
  MAX_PDF_IMAGE_BYTES,
} from "../../../src/output/export-rules.ts";

const fields = {
  format: "pdf" as const,
  from: "1",
  to: "10",
  bg: "true",
  scale: "300",
  projectName: "Rifa",
};

test("empty, unreadable or zero fields read as their fall-backs", () => {
  const cases: [Partial<typeof fields>, Partial<ReturnType<typeof readExportRun>>][] = [
    [
      { from: "", to: "" },
      { firstSheet: 1, lastSheet: 1, total: 1 },
    ],
    [
      { from: "0", to: "abc" },
      { firstSheet: 1, lastSheet: 1 },
    ],
    [{ from: "3", to: "7" }, { total: 5 }],
    [{ scale: "x" }, { dpi: 300 }],
    [{ scale: "600" }, { dpi: 600 }],
    [{ bg: "false" }, { includeBg: false }],
    [{ projectName: "" }, { projectName: "velumo" }],
    [{ projectName: "Sin título" }, { projectName: "Sin título" }],
  ];
  for (const [change, expected] of cases) {
    const run = readExportRun({ ...fields, ...change });
    for (const [key, value] of Object.entries(expected)) {
      assert.equal(run[key as keyof typeof run], value, `${JSON.stringify(change)} → ${key}`);
    }
  }
});

test("runs of 1 to 500 sheets are accepted; more, or a last sheet before the first, are not", () => {
  const cases: [string, string, boolean][] = [
    ["1", "500", true],
    ["1", "1", true],
    ["1", "501", false],
    ["10", "5", false],
    ["9998", "10001", true],
  ];
  for (const [from, to, ok] of cases) {
    assert.equal(rangeAccepted(readExportRun({ ...fields, from, to })), ok, `${from}–${to}`);
  }
});

test("sheet numbers in entry names have at least four digits", () => {
  assert.deepEqual(
    [7, 9998, 9999, 10000, 10001].map((n) => zipEntryName("Rifa", n, "png")),
    ["Rifa_0007.png", "Rifa_9998.png", "Rifa_9999.png", "Rifa_10000.png", "Rifa_10001.png"],
  );
  assert.equal(sheetNumberText(1), "0001");
});

test("file names carry the project name unaltered", () => {
  assert.equal(pdfFileName("Sin título"), "Sin título.pdf");
  assert.equal(imageFileName("Rifa 2026", "jpg"), "Rifa 2026.jpg");
  assert.equal(zipFileName("Rifa", 1, 50), "Rifa_1-50.zip");
});

test("names inside the archive cannot point outside its folder", () => {
  const cases: [string, string][] = [
    ["Rifa", "Rifa"],
    ["a/b", "a_b"],
    ["..", "__"],
    ["../..", ".._.."],
    ["x\\..\\y", "x_.._y"],
    [".", "_"],
  ];
  for (const [name, safe] of cases) assert.equal(zipSafeName(name), safe, name);
  assert.equal(zipEntryName("../x", 1, "png"), ".._x_0001.png");
});

test("a wide page gives landscape PDF pages; A4 portrait", () => {
  assert.deepEqual(pdfPageFormat(210, 297), {
    widthMm: 210,
    heightMm: 297,
    orientation: "portrait",
  });
  assert.equal(pdfPageFormat(297, 210).orientation, "landscape");
  assert.equal(pdfPageFormat(100, 100).orientation, "portrait");
});

test("the compression progress runs from 95 % to 100 %", () => {
  assert.deepEqual(zipProgress(0), { fraction: 0.95, text: "Comprimiendo… 0%" });
  assert.deepEqual(zipProgress(49.6), { fraction: 0.95 + 0.496 * 0.05, text: "Comprimiendo… 50%" });
  assert.equal(zipProgress(100).fraction, 1);
});

test("a file stops gathering images once they pass its limit, with the reason", () => {
  const gather = sizeGuard("PDF", 10);
  gather(new Uint8Array(4));
  gather(new Uint8Array(6));
  assert.throws(() => gather(new Uint8Array(1)), {
    message:
      "el PDF superaría los 0 MB que se pueden escribir de una vez: exportá menos hojas por archivo o a menor resolución",
  });
  // Only the size counts; nothing that large needs to exist.
  const huge = { byteLength: MAX_PDF_IMAGE_BYTES + 1 } as Uint8Array;
  assert.throws(() => sizeGuard("ZIP", MAX_PDF_IMAGE_BYTES)(huge), {
    message: /^el ZIP superaría los 480 MB /,
  });
});
