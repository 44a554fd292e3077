// How the unattended export names labels and columns for --data, and its run's range.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import { UnattendedError, columnForData, labelForData, runRange } from "../../../src/cli/rules.ts";
import { fillLabelWithValues, importedColumn } from "../../../src/import/rules.ts";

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
  fillLabelWithValues(text, column("a", "b\r\nc"));
  assert.equal(text.varData, "a\nb\nc");
  const qr = label("qr", 2);
  fillLabelWithValues(qr, column("x", "y"));
  assert.equal(qr.varData, "x");
  const code = label("barcode", 3, { bcMode: "static" });
  fillLabelWithValues(code, column("0", "1"));
  assert.equal(code.bcStatic, "0");
});
