// Which symbols a run's resolution draws too fine to read, and how the export dialog says so.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import { minimumScale, drawScale } from "../../../src/output/raster-rules.ts";
import {
  moduleWidthPx,
  narrowSymbols,
  narrowSymbolsText,
} from "../../../src/output/symbol-resolution.ts";
import { BARCODE_TYPES, offeredBarWidths } from "../../../src/output/symbols-options.ts";
import type { SheetRepeat } from "../../../src/repeat/sheet-repeat.ts";

function label(type: string, id: number, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, id), ...fields };
}

test("no symbology at any bar width the panel offers is too fine at 300, 400 or 600 DPI", () => {
  const labels = BARCODE_TYPES.flatMap((bcType, i) =>
    offeredBarWidths().map((bcWidth, k) => label("barcode", i * 100 + k, { bcType, bcWidth })),
  );
  for (const dpi of [300, 400, 600]) {
    assert.deepEqual(narrowSymbols(labels, 1, 1, null, minimumScale(dpi)), [], `${dpi} DPI`);
  }
});

test("a bar typed narrower than the panel's least is too fine at 300 DPI and reads at 600", () => {
  const labels = [label("barcode", 1, { name: "Código", bcWidth: 0.5 }), label("num", 2)];
  const at300 = narrowSymbols(labels, 1, 1, null, minimumScale(300));
  assert.deepEqual(at300, [{ name: "Código", kind: "barcode", modulePx: 1.5625 }]);
  assert.equal(
    narrowSymbolsText(at300, 300, false),
    "A 300 DPI, no se va a poder leer: «Código» (barras de 1,5 píxeles). " +
      "Hacen falta 2 píxeles como mínimo: subí la resolución o agrandá el código.",
  );
  assert.deepEqual(narrowSymbols(labels, 1, 1, null, minimumScale(600)), []);
  assert.equal(narrowSymbolsText([], 600, false), "");
});

test("a background of more pixels raises the scale and with it the bars; left out, it does not", () => {
  const labels = [label("barcode", 1, { bcWidth: 0.5 })];
  const withPhoto = drawScale(300, 794, true, 4000);
  assert.deepEqual(narrowSymbols(labels, 1, 1, null, withPhoto), []);
  const without = drawScale(300, 794, false, 4000);
  assert.equal(narrowSymbols(labels, 1, 1, null, without).length, 1);
});

test("a QR code's squares shrink as its text grows: the run's last value is judged too", () => {
  // "…/t/1" makes a symbol of 25 modules, "…/t/99999" one of 29: with the quiet zone, 33 and 37
  // modules in 22 px, 2.08 and 1.86 output px at 300 DPI.
  const qr = label("qr", 1, {
    name: "Entrada",
    qrSize: 22,
    varData: "https://velumo.example/t/{N}",
    from: 1,
    to: 99999,
    digits: 1,
  });
  assert.equal(moduleWidthPx(qr, 0), 22 / 33);
  assert.equal(moduleWidthPx(qr, 99998), 22 / 37);
  const scale = minimumScale(300);
  assert.deepEqual(narrowSymbols([qr], 1, 9, null, scale), []);
  const late = narrowSymbols([qr], 1, 99999, null, scale);
  assert.deepEqual(
    late.map((s) => [s.name, s.kind, Math.round(s.modulePx * 100) / 100]),
    [["Entrada", "qr", 1.86]],
  );
  assert.match(narrowSymbolsText(late, 300, false), /«Entrada» \(cuadros de 1,8 píxeles\)/);
  // A text too long for any QR code leaves the label out of the sheet: nothing to judge.
  assert.equal(moduleWidthPx(label("qr", 2, { varData: "x".repeat(5000) }), 0), null);
});

test("a repeated ticket is judged at the run's first and last tickets", () => {
  const qr = label("qr", 1, {
    qrSize: 22,
    varData: "https://velumo.example/t/{N}",
    from: 1,
    digits: 1,
  });
  // Ten copies cut and stacked over 10,000 sheets: the last slot of sheet 9 holds ticket 90,009.
  const repeat: SheetRepeat = {
    labelIds: null,
    ticketWMm: 105,
    ticketHMm: 59.4,
    columns: 2,
    rows: 5,
    offsetXMm: 0,
    offsetYMm: 0,
    gapXMm: 0,
    gapYMm: 0,
    order: "cortar-apilar",
    sheets: 10000,
    cropMarks: false,
  };
  const scale = minimumScale(300);
  assert.deepEqual(narrowSymbols([qr], 1, 9, null, scale), []);
  assert.equal(narrowSymbols([qr], 1, 9, repeat, scale).length, 1);
});

test("the warning names three labels and counts the rest; a vector PDF is judged as printed", () => {
  const narrow = ["A", "B", "C", "D", "E"].map((name) => ({
    name,
    kind: "barcode" as const,
    modulePx: 1.99,
  }));
  assert.equal(
    narrowSymbolsText(narrow, 400, false),
    "A 400 DPI, no se van a poder leer: «A» (barras de 1,9 píxeles), «B» (barras de 1,9 píxeles)," +
      " «C» (barras de 1,9 píxeles) y 2 códigos más. Hacen falta 2 píxeles como mínimo: subí la" +
      " resolución o agrandá los códigos.",
  );
  assert.equal(
    narrowSymbolsText(narrow.slice(0, 2), 300, true),
    "Impreso a 300 DPI, no se van a poder leer: «A» (barras de 1,9 píxeles) y «B» (barras de 1,9" +
      " píxeles). Hacen falta 2 píxeles como mínimo: agrandá los códigos.",
  );
});
