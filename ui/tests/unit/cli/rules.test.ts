// How the unattended export names labels and columns for --data, its run's range and why one is
// refused, and the files --each writes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import {
  UnattendedError,
  columnForData,
  eachFileName,
  fileRowNumber,
  labelForData,
  refusedRangeText,
  runRange,
} from "../../../src/cli/rules.ts";
import { importedColumn, importedField } from "../../../src/import/rules.ts";
import type { ExportFormat } from "../../../src/output/export-rules.ts";

function label(type: string, id: number, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, id), ...fields };
}

const labels = [
  label("num", 1),
  label("text", 2, { name: "Nombres" }),
  label("qr", 3, { name: "2" }),
  label("barcode", 4, { name: "Código", bcMode: "static" }),
  label("barcode", 5, { name: "Serie" }),
  label("text", 6, { name: "Doble" }),
  label("text", 7, { name: "Doble" }),
];

test("--data finds a label by its name first, then by its id", () => {
  const cases: [string, number][] = [
    ["Nombres", 2],
    ["Código", 4],
    ["6", 6],
    ["2", 3], // a label named "2" wins over the label whose id is 2
  ];
  for (const [name, id] of cases) assert.equal(labelForData(labels, name).id, id, name);
});

test("--data refuses a label it cannot fill, with the label failure", () => {
  const cases: [string, RegExp][] = [
    ["Fecha", /^No hay ninguna etiqueta «Fecha» en el proyecto/],
    ["99", /^No hay ninguna etiqueta «99»/],
    ["Doble", /^Hay 2 etiquetas llamadas «Doble»/],
    ["Número 1", /^La etiqueta «Número 1» no recibe datos/], // a number label
    ["Serie", /^La etiqueta «Serie» no recibe datos/], // a barcode that counts
  ];
  for (const [name, message] of cases) {
    assert.throws(
      () => labelForData(labels, name),
      (error: unknown) =>
        error instanceof UnattendedError && error.kind === "label" && message.test(error.message),
      name,
    );
  }
});

test("--data names a column by caption or by number from 1, the first by default", () => {
  const headers = ["Código", "Nombre", "3"];
  const cases: [string, number][] = [
    ["", 0],
    ["Nombre", 1],
    ["2", 1],
    ["3", 2], // a caption "3" is the third column either way
  ];
  for (const [column, index] of cases) assert.equal(columnForData(headers, column, "d.csv"), index);
  assert.equal(columnForData(["Columna 1", "Columna 2"], "Columna 2", "d.csv"), 1);
  for (const column of ["Precio", "0", "4"]) {
    assert.throws(
      () => columnForData(headers, column, "d.csv"),
      (error: unknown) =>
        error instanceof UnattendedError &&
        error.kind === "data" &&
        error.message ===
          `No hay ninguna columna «${column}» en 'd.csv' (columnas: Código, Nombre, 3)`,
    );
  }
});

test("the range defaults to the export dialog's: sheet 1 to its proposed count", () => {
  assert.deepEqual(runRange({ from: null, to: null }, 51), { firstSheet: 1, lastSheet: 51 });
  assert.deepEqual(runRange({ from: 5, to: null }, 51), { firstSheet: 5, lastSheet: 51 });
  assert.deepEqual(runRange({ from: null, to: 600 }, 51), { firstSheet: 1, lastSheet: 600 });
});

test("imported values fill a label as the import dialog does", () => {
  const text = label("text", 1);
  const column = (...values: string[]) =>
    importedColumn(
      values.map((v) => [v]),
      0,
    );
  assert.deepEqual(importedField(text, column("a", "b\r\nc")), {
    field: "varData",
    value: "a\nb\nc",
  });
  const qr = label("qr", 2);
  assert.deepEqual(importedField(qr, column("x", "y")), { field: "varData", value: "x" });
  const code = label("barcode", 3, { bcMode: "static" });
  assert.deepEqual(importedField(code, column("0", "1")), { field: "bcStatic", value: "0" });
});

test("a refused range is the dialog's message, naming the proposed last sheet when --to is missing", () => {
  const run = (format: ExportFormat, firstSheet: number, lastSheet: number) => ({
    format,
    firstSheet,
    lastSheet,
    total: lastSheet - firstSheet + 1,
  });
  const cases: [Parameters<typeof refusedRangeText>, string][] = [
    [
      [run("vector-pdf", 51, 50), { to: null }],
      "No se puede exportar de la hoja 51 a la 50: la primera hoja es posterior a la última (sin --to, la última es la que propone el diálogo de exportación: 50).",
    ],
    [
      [run("pdf", 10, 5), { to: 5 }],
      "No se puede exportar de la hoja 10 a la 5: la primera hoja es posterior a la última.",
    ],
    [
      [run("jpg", 1, 501), { to: 501 }],
      "No se puede exportar de la hoja 1 a la 501: son 501 hojas y un archivo de este formato admite como máximo 500.",
    ],
    [
      [run("vector-pdf", 1, 100_001), { to: 100_001 }],
      "No se puede exportar de la hoja 1 a la 100001: son 100.001 hojas y un PDF vectorial admite como máximo 100.000.",
    ],
  ];
  for (const [args, message] of cases) assert.equal(refusedRangeText(...args), message);
});

test("--each names a row's file after its value, one visible name in the folder", () => {
  const cases: [string, "pdf" | "png" | "zip", string | null][] = [
    ["A-101", "pdf", "A-101.pdf"],
    ["  Pedido 7  ", "png", "Pedido 7.png"],
    ["2024/05 Ana\\Beto", "zip", "2024_05 Ana_Beto.zip"],
    ["línea\nrota\t", "pdf", "línea_rota.pdf"],
    [".oculto", "pdf", "_oculto.pdf"],
    ["..", "pdf", "_..pdf"],
    ["   ", "pdf", null],
    ["", "pdf", null],
  ];
  for (const [value, kind, name] of cases) assert.equal(eachFileName(value, kind), name, value);
});

test("rows are numbered as the file shows them: the header, when there is one, is row 1", () => {
  assert.equal(fileRowNumber(0, true), 2);
  assert.equal(fileRowNumber(0, false), 1);
  assert.equal(fileRowNumber(9, true), 11);
});
