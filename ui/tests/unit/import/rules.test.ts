// Header test, captions, preview and values of the data import.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  cellText,
  chosenColumn,
  importedColumn,
  fileKind,
  hasHeaderRow,
  importTargetKind,
  labelChoiceCaption,
  prepareRows,
  previewOfColumn,
  readsAsNumber,
  rowsSummary,
  textLabelData,
} from "../../../src/import/rules.ts";
import { textLineOnSheet } from "../../../src/content/values.ts";
import { RowTable } from "../../../src/import/table.ts";

test("texts that read as numbers", () => {
  const numbers = [
    "001",
    "12",
    "-7",
    "+3.5",
    "1e3",
    "1E-3",
    ".5",
    "5.",
    "  42  ",
    "\t-0.25e+2\n",
    "0x1F",
    "0XfF",
    "0o17",
    "0b101",
    "Infinity",
    "-Infinity",
    "+Infinity",
  ];
  for (const text of numbers) assert.equal(readsAsNumber(text), true, JSON.stringify(text));
});

test("texts that do not read as numbers", () => {
  const others = [
    "12abc",
    "Código",
    "1,5",
    "1 000",
    "1_000",
    "-0x1F",
    "0x",
    "0x1G",
    "0o8",
    "0b2",
    "e3",
    ".",
    "1e",
    "infinity",
    "NaN",
    "--1",
    "",
    "   ",
  ];
  for (const text of others) assert.equal(readsAsNumber(text), false, JSON.stringify(text));
});

test("the first cell alone decides whether the first row is a header", () => {
  const cases: [unknown[][], boolean][] = [
    [[["Código"], ["001"], ["002"]], true],
    [[["001"], ["002"]], false],
    [[["12abc", "x"]], true],
    [[["0x1F", "Nombre"]], false],
    [[["1e3", "Nombre"]], false],
    [[["", "Nombre"]], false],
    [[["  ", "Nombre"]], false],
    [[[0, "Nombre"]], false],
    [[[false]], true],
    [[], false],
  ];
  for (const [rows, expected] of cases) {
    assert.equal(hasHeaderRow(rows as string[][]), expected, JSON.stringify(rows));
  }
});

test("a header row gives the captions and is not data", () => {
  const prepared = prepareRows([["Código", "Nombre"], ["001", "Ana"], ["002"]]);
  assert.deepEqual(prepared.headers, ["Código", "Nombre"]);
  assert.deepEqual(prepared.data, [["001", "Ana"], ["002"]]);
  assert.equal(prepared.hasHeader, true);
});

test("without a header the columns are numbered from the first row's width and every row is data", () => {
  const prepared = prepareRows([
    ["001", "a", "b"],
    ["002", "c"],
  ]);
  assert.deepEqual(prepared.headers, ["Columna 1", "Columna 2", "Columna 3"]);
  assert.deepEqual(prepared.data, [
    ["001", "a", "b"],
    ["002", "c"],
  ]);
  assert.equal(prepared.hasHeader, false);
});

test("0 and false are values; only missing or empty cells are blank", () => {
  assert.equal(cellText(0), "0");
  assert.equal(cellText(false), "false");
  assert.equal(cellText(1.5e-7), "1.5e-7");
  assert.equal(cellText(null), "");
  assert.equal(cellText(undefined), "");
  assert.deepEqual(importedColumn([[0], [false], [""], [null], ["7"]], 0), {
    count: 3,
    first: "0",
    lines: "0\nfalse\n7",
  });
});

test("values skip blank cells, keep surrounding spaces and take short rows as blank", () => {
  const data = [["a", " uno "], ["b", ""], ["c", "   "], ["d"], ["e", "dos\ntres"]];
  for (const rows of [data, RowTable.of(data)]) {
    assert.deepEqual(importedColumn(rows, 1), {
      count: 2,
      first: " uno ",
      lines: " uno \ndos\ntres",
    });
    assert.deepEqual(importedColumn(rows, 0), {
      count: 5,
      first: "a",
      lines: "a\nb\nc\nd\ne",
    });
  }
});

test("preview lists the first five rows' non-blank cells and counts the rest", () => {
  const twelve = Array.from({ length: 12 }, (_, i) => [String(i + 1)]);
  assert.deepEqual(previewOfColumn(twelve, 0), {
    lines: ["1", "2", "3", "4", "5"],
    moreRows: 7,
  });
  const withBlanks = [["a"], [""], ["b"], ["  "], ["c"], ["d"]];
  assert.deepEqual(previewOfColumn(withBlanks, 0), { lines: ["a", "b", "c"], moreRows: 1 });
  assert.deepEqual(previewOfColumn([["x"], ["y"]], 0), { lines: ["x", "y"], moreRows: 0 });
});

test("file kinds come from the name after the last dot", () => {
  const cases: [string, string][] = [
    ["datos.csv", "csv"],
    ["DATOS.XLSX", "xlsx"],
    ["libro.v2.xls", "xls"],
    ["datos.txt", "txt"],
    ["sinpunto", "sinpunto"],
    ["archivo.", ""],
  ];
  for (const [name, kind] of cases) assert.equal(fileKind(name), kind, name);
});

test("the chosen column falls back to 0 when the choice is not a number", () => {
  const cases: [string, number][] = [
    ["2", 2],
    ["0", 0],
    ["", 0],
    ["abc", 0],
    ["1.5", 0],
    ["-1", 0],
  ];
  for (const [choice, column] of cases) assert.equal(chosenColumn(choice), column, choice);
});

test("the label choice names the kind of label the data goes to", () => {
  assert.equal(importTargetKind({ type: "text" }), "Texto Variable");
  assert.equal(importTargetKind({ type: "qr" }), "QR");
  assert.equal(importTargetKind({ type: "barcode", bcMode: "static" }), "C. Barras Estático");
  assert.equal(importTargetKind({ type: "barcode" }), null);
  assert.equal(importTargetKind({ type: "num" }), null);
  assert.equal(labelChoiceCaption("QR", 4), "[QR] Etiqueta #4");
});

test("the information line counts data rows and says when a header was found", () => {
  assert.equal(rowsSummary(2, true), " — 2 filas (con encabezado).");
  assert.equal(rowsSummary(12, false), " — 12 filas.");
});

test("a variable-text label's list: one value per line, a break inside a value makes two", () => {
  const cases: [string[], string][] = [
    [["a", "b"], "a\nb"],
    [["línea uno\nlínea dos", "x"], "línea uno\nlínea dos\nx"],
    [["uno\r\ndos", "tres\rcuatro"], "uno\ndos\ntres\ncuatro"],
    [["  con espacios  "], "  con espacios  "],
  ];
  for (const [values, data] of cases) assert.equal(textLabelData(values), data);
});

test("three imported values show on sheets 1, 2, 3 and again from the first on sheet 4", () => {
  const data = prepareRows([["Nombre"], ["Ana"], [""], ["Beto"], ["Caro"]]).data;
  const label = { type: "text", varData: importedColumn(data, 0).lines };
  const shown = [0, 1, 2, 3, 4].map((sheetIndex) => textLineOnSheet(label, sheetIndex));
  assert.deepEqual(shown, ["Ana", "Beto", "Caro", "Ana", "Beto"]);
});

test("a file's rows kept compactly read as the rows themselves, header split off without a copy", () => {
  const rows = [
    ["Código", "Nombre"],
    ["001", "Ana"],
    ["002"],
    ["", "Caro"],
    ["004", "Dani", "extra"],
  ];
  const table = new RowTable();
  table.add(rows.slice(0, 2));
  table.add(rows.slice(2));
  const fromTable = prepareRows(table);
  const fromList = prepareRows(rows);
  assert.deepEqual(fromTable.headers, fromList.headers);
  assert.equal(fromTable.data.length, 4);
  for (let i = -1; i <= 4; i++)
    assert.deepEqual(fromTable.data.at(i), fromList.data.at(i), String(i));
  assert.deepEqual(previewOfColumn(fromTable.data, 1), previewOfColumn(fromList.data, 1));
  assert.deepEqual(importedColumn(fromTable.data, 1), {
    count: 3,
    first: "Ana",
    lines: "Ana\nCaro\nDani",
  });
});

test("a column of more values than one part still comes whole and in order", () => {
  const rows = Array.from({ length: 25_003 }, (_, i) => [i % 7 === 0 ? " " : `v${i}`]);
  const expected = rows.map((r) => r[0]).filter((v) => v.trim() !== "");
  const column = importedColumn(RowTable.of(rows), 0);
  assert.equal(column.count, expected.length);
  assert.equal(column.first, "v1");
  assert.equal(column.lines, expected.join("\n"));
});
