// Sheet values: number text, series, text lists, QR and barcode data, output dialog proposals, next series.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import {
  barcodeTextOnSheet,
  editorText,
  exportDefaultSheetCount,
  formatPlainNumber,
  getNumberText,
  labelValueOnSheet,
  nextSeriesName,
  nextSeriesPreview,
  nextSeriesRange,
  nextSeriesStatus,
  printDefaultLastSheet,
  qrTextOnSheet,
  seriesValue,
  textLineOnSheet,
  type LabelFields,
} from "../../../src/content/values.ts";

function label(type: string, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, 1), ...fields };
}

test("getNumberText rounds halves upwards, drops the sign and pads with padChar", () => {
  const cases: [string, LabelFields, number, string][] = [
    ["three digits", { digits: 3, padChar: "0" }, 1, "001"],
    ["prefix and six digits", { digits: 6, padChar: "0", prefix: "FAC-" }, 1, "FAC-000001"],
    ["longer than digits", { digits: 3, padChar: "0" }, 1234, "1234"],
    ["negative shows its absolute value", { digits: 3, padChar: "0" }, -7, "007"],
    ["space as pad", { digits: 3, padChar: " " }, 7, "  7"],
    ["empty pad adds nothing", { digits: 5, padChar: "" }, 42, "42"],
    ["multi-character pad is repeated whole", { digits: 4, padChar: "ab" }, 7, "ababab7"],
    ["missing pad counts as 0", { digits: 3 }, 7, "007"],
    ["digits 0 counts as 1", { digits: 0, padChar: "0" }, 7, "7"],
    ["missing digits counts as 1", { padChar: "0" }, 0, "0"],
    ["2.5 rounds to 3", { digits: 1 }, 2.5, "3"],
    ["-2.5 rounds to -2", { digits: 1 }, -2.5, "2"],
    ["-2.6 rounds to -3", { digits: 1 }, -2.6, "3"],
    ["just below a half rounds down", { digits: 1 }, 0.49999999999999994, "0"],
    ["negative zero has no sign", { digits: 2 }, -0.2, "00"],
    ["suffix after the digits", { digits: 3, prefix: "A", suffix: "-Z" }, 5, "A005-Z"],
    ["1e21 in plain digits", { digits: 1 }, 1e21, "1000000000000000000000"],
    ["-3e22 in plain digits", { digits: 1 }, -3e22, "30000000000000000000000"],
    ["prefix with replacement marks stays literal", { digits: 1, prefix: "$&" }, 1, "$&1"],
  ];
  for (const [name, lb, n, expected] of cases) {
    assert.equal(getNumberText(lb, n), expected, name);
  }
});

test("an absurd digits count of a stored record is capped instead of exhausting memory", () => {
  const text = getNumberText({ digits: 1e12, padChar: "0" }, 7);
  assert.equal(text.length, 1000);
  assert.ok(text.endsWith("07"));
});

test("formatPlainNumber never writes an exponent", () => {
  const cases: [number, string][] = [
    [0, "0"],
    [-0, "0"],
    [1.5, "1.5"],
    [-99, "-99"],
    [123456789012345680000, "123456789012345680000"],
    [1e21, "1000000000000000000000"],
    [1.2345e21, "1234500000000000000000"],
    [-2e25, "-20000000000000000000000000"],
    [1e-7, "0.0000001"],
    [-1.25e-8, "-0.0000000125"],
  ];
  for (const [n, expected] of cases) assert.equal(formatPlainNumber(n), expected, String(n));
});

test("number labels take from + index × increment on every sheet", () => {
  const cases: [string, LabelFields, string[]][] = [
    ["default series", {}, ["001", "002", "003"]],
    [
      "from 5 by -1 keeps counting past zero",
      { from: 5, increment: -1 },
      ["005", "004", "003", "002", "001", "000", "001", "002"],
    ],
    ["increment 0.5 rounds halves up", { from: 1, increment: 0.5 }, ["001", "002", "002", "003"]],
    ["increment 0 repeats from", { from: 5, increment: 0 }, ["005", "005", "005"]],
    ["missing from counts as 1", { from: undefined }, ["001", "002"]],
    ["missing increment counts as 1", { from: 10, increment: undefined }, ["010", "011", "012"]],
    [
      "numeric text of a stored record is read as a number",
      { from: "7" as unknown as number },
      ["007", "008"],
    ],
  ];
  for (const [name, fields, expected] of cases) {
    const lb = label("num", fields);
    const shown = expected.map((_, i) => labelValueOnSheet(lb, i));
    assert.deepEqual(shown, expected, name);
  }
});

test("to never limits the value: sheet 150 of a 1–100 series shows 150", () => {
  const lb = label("num", { from: 1, to: 100 });
  assert.equal(seriesValue(lb, 149), 150);
  assert.equal(labelValueOnSheet(lb, 149), "150");
});

test("text labels cycle through their non-blank lines, spaces kept", () => {
  const cases: [string, string, number[], string[]][] = [
    ["blank lines skipped", "A\n\n  \nB", [0, 1, 2, 3], ["A", "B", "A", "B"]],
    ["sheet 7 of three lines", "uno\ndos\ntres", [7], ["dos"]],
    ["spaces around a line kept", "\n\n  ABC\n", [0], ["  ABC"]],
    ["only blank lines", " \n\t\n", [0, 1], ["", ""]],
    ["empty list", "", [0], [""]],
  ];
  for (const [name, varData, sheets, expected] of cases) {
    const lb = label("text", { varData });
    assert.deepEqual(
      sheets.map((i) => textLineOnSheet(lb, i)),
      expected,
      name,
    );
  }
});

test("QR data fills the first {N} only", () => {
  const cases: [string, LabelFields, number, string][] = [
    ["{N}-{N} with 3 digits", { varData: "{N}-{N}", from: 7 }, 0, "007-{N}"],
    ["cleared data uses Nro {N}", { varData: "" }, 0, "Nro 001"],
    ["template without {N} is fixed", { varData: "https://x.test" }, 4, "https://x.test"],
    [
      "prefix and suffix enter the data",
      { varData: "ID {N}", prefix: "P", suffix: "S" },
      1,
      "ID P002S",
    ],
    [
      "replacement marks in the number stay literal",
      { varData: "a{N}b", prefix: "$'" },
      0,
      "a$'001b",
    ],
  ];
  for (const [name, fields, i, expected] of cases) {
    assert.equal(qrTextOnSheet(label("qr", fields), i), expected, name);
  }
});

test("barcode text follows its mode", () => {
  const cases: [string, LabelFields, number, string][] = [
    ["template mode", { bcMode: "template", prefix: "PROD-", suffix: "-AR" }, 0, "PROD-001-AR"],
    [
      "template mode next sheet",
      { bcMode: "template", prefix: "PROD-", suffix: "-AR" },
      1,
      "PROD-002-AR",
    ],
    ["serie without {N} ignores the template", { bcMode: "serie", varData: "ABC" }, 0, "001"],
    ["serie with a template", { bcMode: "serie", varData: "LOT{N}X{N}" }, 2, "LOT003X{N}"],
    ["missing mode counts as serie", { varData: "" }, 4, "005"],
    ["unknown mode counts as serie", { bcMode: "other" }, 0, "001"],
    ["serie carries prefix and suffix", { prefix: "A", suffix: "B" }, 0, "A001B"],
    ["static code", { bcMode: "static", bcStatic: "555555" }, 9, "555555"],
    ["static without a code gives 0", { bcMode: "static", bcStatic: "" }, 0, "0"],
    ["static with the code missing gives 0", { bcMode: "static" }, 3, "0"],
  ];
  for (const [name, fields, i, expected] of cases) {
    assert.equal(barcodeTextOnSheet(label("barcode", fields), i), expected, name);
  }
});

test("fixed texts and pictures are the same on every sheet; placeholders are for the screen only", () => {
  const fixed = label("statictext", { staticText: "Hola\nmundo" });
  const image = label("image", { imgSrc: "data:image/png;base64,AAAA" });
  assert.equal(labelValueOnSheet(fixed, 12), "Hola\nmundo");
  assert.equal(labelValueOnSheet(image, 12), "data:image/png;base64,AAAA");

  // Only pictures embedded in the design are used; an outside address would be fetched by every view.
  for (const imgSrc of [
    "https://tracker.example/p.png",
    "javascript:alert(1)",
    "data:text/html,<b>",
  ]) {
    assert.equal(labelValueOnSheet(label("image", { imgSrc }), 0), "", imgSrc);
  }

  const emptyFixed = label("statictext", { staticText: "" });
  const emptyText = label("text", { varData: " \n" });
  assert.equal(labelValueOnSheet(emptyFixed, 0), "");
  assert.equal(labelValueOnSheet(emptyText, 0), "");
  assert.equal(editorText(emptyFixed), "(texto fijo)");
  assert.equal(editorText(emptyText), "(texto variable)");
  assert.equal(editorText(label("text", { varData: "\n\n  ABC" })), "  ABC");
});

test("output dialogs propose from the first label with a series", () => {
  const text = label("text");
  const cases: [string, LabelFields[], number, number | null][] = [
    ["1 to 100", [text, { type: "num", from: 1, to: 100, increment: 1 }], 100, 100],
    ["1 to 100 by 2", [{ type: "num", from: 1, to: 100, increment: 2 }], 51, 100],
    ["100 down to 1", [{ type: "qr", from: 100, to: 1, increment: -1 }], 100, 1],
    ["101 to 200", [{ type: "barcode", from: 101, to: 200, increment: 1 }], 100, 200],
    ["increment 0 counts as 1", [{ type: "num", from: 1, to: 10, increment: 0 }], 10, 10],
    ["to 0 counts as from", [{ type: "num", from: 5, to: 0, increment: 1 }], 1, 0],
    [
      "first in list order wins",
      [
        { type: "num", from: 1, to: 5 },
        { type: "num", from: 1, to: 50 },
      ],
      5,
      5,
    ],
    ["no series label", [text, { type: "image" }], 1, null],
  ];
  for (const [name, labels, exportCount, printLast] of cases) {
    assert.equal(exportDefaultSheetCount(labels), exportCount, name);
    assert.equal(printDefaultLastSheet(labels), printLast, name);
  }
});

test("next series: range, name, status and preview", () => {
  // The copy takes id 9; a name that is its source's default name follows the copy's id.
  const cases: [string, LabelFields, string, string, string][] = [
    [
      "rising series",
      { type: "num", id: 1, name: "Número 1", from: 1, to: 100, increment: 1 },
      "Número 9 (101–200)",
      "Nueva serie: 101 → 200",
      "(101 → 200)",
    ],
    [
      "repeated series: the earlier part is replaced, not piled up",
      { type: "num", id: 9, name: "Número 9 (101–200)", from: 101, to: 200, increment: 1 },
      "Número 9 (201–300)",
      "Nueva serie: 201 → 300",
      "(201 → 300)",
    ],
    [
      "names piled up by earlier versions come back to one part",
      { type: "num", id: 3, name: "Número 1 (serie 51–100) (serie 101–150)", from: 101, to: 150 },
      "Número 1 (151–200)",
      "Nueva serie: 151 → 200",
      "(151 → 200)",
    ],
    [
      "a name of the user's own keeps its words",
      { type: "num", id: 4, name: "Boleto", from: 1, to: 50, increment: 1 },
      "Boleto (51–100)",
      "Nueva serie: 51 → 100",
      "(51 → 100)",
    ],
    [
      "copy part removed",
      { type: "num", id: 1, name: "Número 1 (copia)", from: 1, to: 100, increment: 1 },
      "Número 9 (101–200)",
      "Nueva serie: 101 → 200",
      "(101 → 200)",
    ],
    [
      "copy of a copy removed from the first",
      { type: "qr", id: 2, name: "QR 2  (copia) (copia)", from: 1, to: 10, increment: 1 },
      "QR 9 (11–20)",
      "Nueva serie: 11 → 20",
      "(11 → 20)",
    ],
    [
      "copy part not at the end stays",
      { type: "num", id: 5, name: "A (copia) B", from: 1, to: 1, increment: 1 },
      "A (copia) B (2–2)",
      "Nueva serie: 2 → 2",
      "(2 → 2)",
    ],
    [
      "descending series",
      { type: "num", id: 3, name: "Número 3", from: 100, to: 1, increment: -1 },
      "Número 9 (0–-99)",
      "Nueva serie: 0 → -99",
      "(0 → -99)",
    ],
    [
      "increment 0 steps back",
      { type: "num", id: 6, name: "N", from: 1, to: 10, increment: 0 },
      "N (9–18)",
      "Nueva serie: 9 → 18",
      "(9 → 18)",
    ],
  ];
  for (const [title, lb, name, status, preview] of cases) {
    const range = nextSeriesRange(lb);
    const copy = { type: String(lb.type), sourceId: Number(lb.id), copyId: 9 };
    assert.equal(nextSeriesName(lb.name, range, copy), name, title);
    assert.equal(nextSeriesStatus(range), status, title);
    assert.equal(nextSeriesPreview(range), preview, title);
  }
});
