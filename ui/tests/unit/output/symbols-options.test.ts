// Barcode renderer settings and the failure texts of the three symbol forms.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  barcodeErrorText,
  barcodeOptions,
  exportBarcodeErrorText,
  failureMessage,
  qrSizePx,
} from "../../../src/output/symbols-options.ts";

test("barcode settings come from the label, with 0 or missing read as the defaults", () => {
  const cases: [string, Record<string, unknown>, Record<string, unknown>][] = [
    [
      "new label",
      { bcType: "CODE128", bcWidth: 2, bcHeight: 40, bcShowText: true },
      { format: "CODE128", width: 2, height: 40, displayValue: true },
    ],
    [
      "zeros",
      { bcType: "", bcWidth: 0, bcHeight: 0 },
      { format: "CODE128", width: 2, height: 40, displayValue: true },
    ],
    ["missing fields", {}, { format: "CODE128", width: 2, height: 40, displayValue: true }],
    [
      "text hidden only by false",
      { bcShowText: false, bcType: "EAN13" },
      { format: "EAN13", width: 2, height: 40, displayValue: false },
    ],
    [
      "stored as text",
      { bcWidth: "1.5", bcHeight: "80", bcType: "codabar" },
      { format: "codabar", width: 1.5, height: 80, displayValue: true },
    ],
  ];
  for (const [name, lb, expected] of cases) {
    assert.deepEqual(
      barcodeOptions(lb),
      {
        ...expected,
        fontSize: 11,
        margin: 4,
        marginLeft: 10 * (expected.width as number),
        marginRight: 10 * (expected.width as number),
        background: "#ffffff",
        lineColor: "#000000",
      },
      name,
    );
  }
});

test("the white space beside the bars is ten modules, never less than the 4 px margin", () => {
  const cases: [number, number][] = [
    [1, 10],
    [2, 20],
    [3.5, 35],
    [0.2, 4],
  ];
  for (const [bcWidth, quiet] of cases) {
    const o = barcodeOptions({ bcWidth });
    assert.deepEqual([o.marginLeft, o.marginRight, o.marginTop ?? o.margin], [quiet, quiet, 4]);
  }
});

test("QR side is qrSize, 80 when 0 or missing", () => {
  assert.deepEqual(
    [qrSizePx({ qrSize: 120 }), qrSizePx({ qrSize: 0 }), qrSizePx({})],
    [120, 80, 80],
  );
});

test("failure texts carry the first 40 characters of the reason", () => {
  const long = "x".repeat(60);
  const cases: [unknown, string, string][] = [
    [
      '"AB" is not a valid input for EAN13',
      'Error: "AB" is not a valid input for EAN13',
      'Barcode: "AB" is not a valid input for EAN13',
    ],
    [new Error(long), "Error: " + "x".repeat(40), "Barcode: " + "x".repeat(40)],
    [new Error(""), "Error: ", "Barcode: error"],
    [undefined, "Error: ", "Barcode: error"],
  ];
  for (const [error, editor, exported] of cases) {
    assert.equal(barcodeErrorText(error), editor);
    assert.equal(exportBarcodeErrorText(error), exported);
  }
  assert.equal(failureMessage({ message: "not an Error" }), "");
});
