// Values of an export run, the range check, file and entry names and progress texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  rangeAccepted,
  rangeAlert,
  readExportRun,
  runProgress,
  sheetNumberText,
  targetFileName,
  targetKind,
  timeLeftText,
  zipEntryName,
  zipFileName,
  zipSafeName,
  pdfFileName,
  imageFileName,
  type ExportFormat,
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

test("raster runs take 1 to 500 sheets, vector PDF runs 1 to 100,000; a last sheet before the first, or a first sheet before 1, never", () => {
  const cases: [ExportFormat, string, string, boolean][] = [
    ["pdf", "1", "500", true],
    ["png", "1", "1", true],
    ["jpg", "1", "501", false],
    ["pdf", "10", "5", false],
    ["png", "9998", "10001", true],
    ["vector-pdf", "1", "100000", true],
    ["vector-pdf", "1", "100001", false],
    ["vector-pdf", "1", "501", true],
    ["vector-pdf", "3", "2", false],
    ["pdf", "-3", "5", false],
    ["vector-pdf", "-1", "-1", false],
  ];
  for (const [format, from, to, ok] of cases) {
    const run = readExportRun({ ...fields, format, from, to });
    assert.equal(rangeAccepted(run), ok, `${format} ${from}–${to}`);
  }
});

test("a refused range is named as asked, with why it is refused", () => {
  const cases: [ExportFormat, string, string, string][] = [
    [
      "pdf",
      "51",
      "50",
      "No se puede exportar de la hoja 51 a la 50: la primera hoja es posterior a la última.",
    ],
    [
      "jpg",
      "1",
      "501",
      "No se puede exportar de la hoja 1 a la 501: son 501 hojas y un archivo de este formato admite como máximo 500.",
    ],
    [
      "png",
      "9001",
      "10500",
      "No se puede exportar de la hoja 9001 a la 10500: son 1.500 hojas y un archivo de este formato admite como máximo 500.",
    ],
    [
      "vector-pdf",
      "1",
      "100001",
      "No se puede exportar de la hoja 1 a la 100001: son 100.001 hojas y un PDF vectorial admite como máximo 100.000.",
    ],
    [
      "vector-pdf",
      "3",
      "2",
      "No se puede exportar de la hoja 3 a la 2: la primera hoja es posterior a la última.",
    ],
    ["pdf", "-3", "5", "No se puede exportar de la hoja -3 a la 5: la primera hoja es la 1."],
  ];
  for (const [format, from, to, message] of cases) {
    const run = readExportRun({ ...fields, format, from, to });
    assert.equal(rangeAccepted(run), false, `${format} ${from}–${to}`);
    assert.equal(rangeAlert(run), message);
  }
});

test("the save dialog is asked for the kind and name of the run's file", () => {
  const cases: [ExportFormat, string, string, string, string][] = [
    ["pdf", "1", "50", "pdf", "Rifa.pdf"],
    ["vector-pdf", "1", "50", "pdf", "Rifa.pdf"],
    ["png", "3", "3", "png", "Rifa.png"],
    ["jpg", "1", "1", "jpg", "Rifa.jpg"],
    ["png", "1", "50", "zip", "Rifa_1-50.zip"],
    ["jpg", "9998", "10001", "zip", "Rifa_9998-10001.zip"],
  ];
  for (const [format, from, to, kind, name] of cases) {
    const run = readExportRun({ ...fields, format, from, to });
    assert.deepEqual(
      [targetKind(run), targetFileName(run)],
      [kind, name],
      `${format} ${from}–${to}`,
    );
  }
});

test("the progress names the sheet being written and, once there is a pace, the time left", () => {
  const run = readExportRun({ ...fields, from: "101", to: "600" });
  const cases: [number, number, number, string][] = [
    [0, 0, 0, "Procesando hoja 101 de 600…"],
    [50, 5000, 0.1, "Procesando hoja 151 de 600… · faltan 45 s"],
    [100, 60_000, 0.2, "Procesando hoja 201 de 600… · faltan 4 min 00 s"],
    [499, 1000, 0.998, "Procesando hoja 600 de 600… · faltan 1 s"],
    [500, 1000, 1, "Procesando hoja 600 de 600…"],
  ];
  for (const [done, elapsed, fraction, text] of cases) {
    assert.deepEqual(runProgress(run, done, elapsed), { fraction, text });
  }
  assert.equal(timeLeftText(0, 0, 10), "");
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
    ["../..", "___.."],
    ["x\\..\\y", "x_.._y"],
    [".", "_"],
    // Unpacked, a name that starts with a dot would be hidden.
    [".oculto", "_oculto"],
    ["Rifa.2026", "Rifa.2026"],
  ];
  for (const [name, safe] of cases) assert.equal(zipSafeName(name), safe, name);
  assert.equal(zipEntryName("../x", 1, "png"), "___x_0001.png");
});

test("a project name that starts with a dot names files that are not hidden", () => {
  assert.equal(pdfFileName(".oculto"), "_oculto.pdf");
  assert.equal(pdfFileName(".."), "__.pdf");
  assert.equal(imageFileName(".oculto", "png"), "_oculto.png");
  assert.equal(zipFileName("..", 1, 50), "___1-50.zip");
  assert.equal(pdfFileName("Rifa .v2"), "Rifa .v2.pdf");
});
