// The repeat of a ticket across the sheet: which value every copy takes, the grid, the crop marks and
// how a stored repeat is read.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import {
  REPEAT_PRESETS,
  cropMarkRects,
  labelValueInSlot,
  readRepeat,
  repeatFromPreset,
  copiesPerSheet,
  runRangeText,
  runSeries,
  runSeriesNote,
  runTicketsText,
  seriesAsPrinted,
  sheetsToReach,
  slotOffsetPx,
  ticketIndex,
  type RepeatOrder,
  type SheetRepeat,
} from "../../../src/repeat/sheet-repeat.ts";
import { MM_TO_PX } from "../../../src/document/units.ts";
import { nextSeriesRange, seriesValue } from "../../../src/content/values.ts";

function label(type: string, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, 1), ...fields };
}

function grid(order: RepeatOrder, sheets: number, columns: number, rows: number): SheetRepeat {
  return { ...repeatFromPreset(REPEAT_PRESETS[0], sheets), order, columns, rows };
}

const number4 = { from: 1, digits: 4, padChar: "0" };
const labels: Record<string, Label> = {
  num: label("num", { ...number4, prefix: "Nº " }),
  "barcode serie": label("barcode", { ...number4, bcMode: "serie", varData: "T{N}" }),
  "barcode template": label("barcode", {
    ...number4,
    bcMode: "template",
    prefix: "P-",
    suffix: "-X",
  }),
  "barcode static": label("barcode", { ...number4, bcMode: "static", bcStatic: "779123" }),
  "qr template": label("qr", { ...number4, varData: "RIFA-{N}" }),
  "text list": label("text", { varData: "ana\nbeto\n\ncarla\ndiego\neva\nfede\ngabi" }),
};

// [order, sheets, copies (columns × rows), slot, sheet index, ticket value n (1-based)]
const cases: [RepeatOrder, number, [number, number], number, number, number][] = [
  ["orden", 50, [2, 5], 0, 0, 1],
  ["orden", 50, [2, 5], 9, 0, 10],
  ["orden", 50, [2, 5], 0, 1, 11],
  ["orden", 50, [2, 5], 6, 49, 497],
  ["orden", 3, [3, 1], 2, 2, 9],
  ["cortar-apilar", 50, [2, 5], 0, 0, 1],
  ["cortar-apilar", 50, [2, 5], 1, 0, 51],
  ["cortar-apilar", 50, [2, 5], 9, 0, 451],
  ["cortar-apilar", 50, [2, 5], 0, 49, 50],
  ["cortar-apilar", 50, [2, 5], 9, 49, 500],
  ["cortar-apilar", 50, [2, 5], 3, 6, 157],
  ["cortar-apilar", 7, [1, 4], 2, 3, 18],
];

test("every copy takes its ticket's value, by order, for every label type", () => {
  const names = ["ana", "beto", "carla", "diego", "eva", "fede", "gabi"];
  for (const [order, sheets, [columns, rows], slot, sheetIndex, n] of cases) {
    const r = grid(order, sheets, columns, rows);
    const at = `${order}, ${sheets} hojas, ${columns}×${rows}, slot ${slot}, hoja ${sheetIndex + 1}`;
    assert.equal(ticketIndex(r, sheetIndex, slot), n - 1, at);
    const digits = String(n).padStart(4, "0");
    const expected: Record<string, string> = {
      num: `Nº ${digits}`,
      "barcode serie": `T${digits}`,
      "barcode template": `P-${digits}-X`,
      "barcode static": "779123",
      "qr template": `RIFA-${digits}`,
      "text list": names[(n - 1) % names.length],
    };
    for (const [kind, lb] of Object.entries(labels)) {
      assert.equal(labelValueInSlot(lb, r, sheetIndex, slot), expected[kind], `${kind}: ${at}`);
    }
  }
});

test("a cut-and-stack run puts one stack in order under every slot", () => {
  const r = grid("cortar-apilar", 50, 2, 5);
  const qr = labels["qr template"];
  for (let slot = 0; slot < 10; slot++) {
    const stack = Array.from({ length: 50 }, (_, i) => labelValueInSlot(qr, r, i, slot));
    const first = slot * 50 + 1;
    const want = Array.from({ length: 50 }, (_, i) => `RIFA-${String(first + i).padStart(4, "0")}`);
    assert.deepEqual(stack, want, `slot ${slot}`);
  }
});

test("slots run across, then down, from the first ticket", () => {
  const r = { ...grid("orden", 1, 3, 2), ticketWMm: 70, ticketHMm: 37, gapXMm: 2, gapYMm: 3 };
  const cases: [number, number, number][] = [
    [0, 0, 0],
    [1, 72, 0],
    [2, 144, 0],
    [3, 0, 40],
    [5, 144, 40],
  ];
  for (const [slot, dxMm, dyMm] of cases) {
    const { dx, dy } = slotOffsetPx(r, slot);
    assert.ok(
      Math.abs(dx - dxMm * MM_TO_PX) < 1e-9 && Math.abs(dy - dyMm * MM_TO_PX) < 1e-9,
      `slot ${slot}`,
    );
  }
});

test("crop marks lie outside every ticket and on the cut lines", () => {
  const r = {
    ...grid("orden", 1, 2, 2),
    ticketWMm: 90,
    ticketHMm: 50,
    offsetXMm: 10,
    offsetYMm: 20,
    gapXMm: 10,
    gapYMm: 0,
  };
  const rects = cropMarkRects(r, 794, 1123);
  assert.ok(rects.length > 0);
  const tickets = [
    [10, 20, 90, 50],
    [110, 20, 90, 50],
    [10, 70, 90, 50],
    [110, 70, 90, 50],
  ].map((b) => b.map((v) => v * MM_TO_PX));
  const cutXs = new Set([10, 100, 110, 200].map((v) => Math.round(v * MM_TO_PX)));
  const cutYs = new Set([20, 70, 120].map((v) => Math.round(v * MM_TO_PX)));
  let vertical = 0;
  let horizontal = 0;
  for (let k = 0; k < rects.length; k += 4) {
    const [x, y, w, h] = rects.slice(k, k + 4);
    for (const [tx, ty, tw, th] of tickets) {
      const overlaps = x < tx + tw && x + w > tx && y < ty + th && y + h > ty;
      assert.ok(!overlaps, `mark ${[x, y, w, h]} over a ticket`);
    }
    if (h > w) {
      vertical++;
      assert.ok(cutXs.has(Math.round(x + w / 2)), `vertical mark at ${x}`);
    } else {
      horizontal++;
      assert.ok(cutYs.has(Math.round(y + h / 2)), `horizontal mark at ${y}`);
    }
  }
  // Four cut lines across, each marked above and below; three down, each marked left and right.
  assert.equal(vertical, 8);
  assert.equal(horizontal, 6);
});

test("a grid that fills the page has no room for marks and draws none", () => {
  assert.deepEqual(cropMarkRects(grid("orden", 1, 2, 5), 794, 1123), []);
});

test("a stored repeat is read within its ranges; anything but an object is no repeat", () => {
  for (const none of [undefined, null, 3, "x", []]) assert.equal(readRepeat(none), null);
  const read = readRepeat({
    columns: "3",
    rows: 0,
    ticketWMm: -5,
    order: "orden",
    sheets: 2.6,
    labelIds: [2, "x", 5],
    cropMarks: 1,
  });
  assert.deepEqual(read, {
    labelIds: [2, 5],
    ticketWMm: 105,
    ticketHMm: 59.4,
    columns: 3,
    rows: 1,
    offsetXMm: 0,
    offsetYMm: 0,
    gapXMm: 0,
    gapYMm: 0,
    order: "orden",
    sheets: 3,
    cropMarks: false,
  });
  const whole = repeatFromPreset(REPEAT_PRESETS[0], 50);
  assert.deepEqual(readRepeat(JSON.parse(JSON.stringify(whole))), whole);
});

test("the dialogs count sheets and tickets", () => {
  const r = grid("cortar-apilar", 50, 2, 5);
  assert.equal(runTicketsText(r, 50), "50 hojas · 500 boletos (10 por hoja)");
  assert.equal(runTicketsText(r, 1), "1 hoja · 10 boletos (10 por hoja)");
  assert.equal(
    runTicketsText({ ...r, columns: 10, rows: 20 }, 500),
    "500 hojas · 100.000 boletos (200 por hoja)",
  );
});

test("to cut and stack, a range other than the numbered run is pointed out", () => {
  const stacked = grid("cortar-apilar", 50, 2, 5);
  const warning =
    ". Para cortar y apilar la tirada es de la hoja 1 a la 50: con otro rango los boletos no quedan completos.";
  const cases: [SheetRepeat, number, number, string][] = [
    [stacked, 1, 50, "50 hojas · 500 boletos (10 por hoja)"],
    [stacked, 1, 60, "60 hojas · 600 boletos (10 por hoja)" + warning],
    [stacked, 50, 50, "1 hoja · 10 boletos (10 por hoja)" + warning],
    [{ ...stacked, order: "orden" }, 3, 7, "5 hojas · 50 boletos (10 por hoja)"],
  ];
  for (const [r, from, to, text] of cases)
    assert.equal(runRangeText(r, from, to), text, `${from}–${to}`);
});

/** Every value a label prints over the whole run, slot by slot and sheet by sheet. */
function printedValues(lb: Label, r: SheetRepeat): number[] {
  const slots = r.labelIds === null || r.labelIds.includes(lb.id) ? copiesPerSheet(r) : 1;
  const values: number[] = [];
  for (let sheet = 0; sheet < r.sheets; sheet++) {
    for (let slot = 0; slot < slots; slot++) {
      values.push(seriesValue(lb, slots === 1 ? sheet : ticketIndex(r, sheet, slot)));
    }
  }
  return values;
}

// Under a repeat the run, not the label's "Hasta", decides how far a series goes: the range the
// panel shows is the one every sheet of the run prints, whatever the order or the step.
test("a repeated series runs from its first value to the last the run prints, never to its own Hasta", () => {
  const rows: [string, Label, SheetRepeat, [number, number, number]][] = [
    [
      "raffle to cut and stack",
      label("num", { from: 1, to: 100 }),
      grid("cortar-apilar", 50, 2, 5),
      [1, 500, 500],
    ],
    ["labels in order", label("qr", { from: 1, to: 100 }), grid("orden", 10, 3, 8), [1, 240, 240]],
    [
      "from 101 by 2",
      label("barcode", { from: 101, to: 0, increment: 2 }),
      grid("orden", 3, 2, 2),
      [101, 123, 12],
    ],
    [
      "counting down",
      label("num", { from: 500, to: 1, increment: -1 }),
      grid("cortar-apilar", 5, 2, 5),
      [500, 451, 50],
    ],
    [
      "a label drawn once per sheet",
      { ...label("num", { from: 1, to: 100 }), id: 9 },
      { ...grid("cortar-apilar", 50, 2, 5), labelIds: [1] },
      [1, 50, 50],
    ],
  ];
  for (const [what, lb, r, [first, last, count]] of rows) {
    const printed = printedValues(lb, r);
    assert.deepEqual(runSeries(lb, r), { first, last, count }, what);
    assert.deepEqual(
      [Math.min(...printed), Math.max(...printed), printed.length],
      [Math.min(first, last), Math.max(first, last), count],
      what + ": what prints",
    );
  }
});

test("the end typed for a repeated series takes the sheets that reach it, the last one filled up", () => {
  const raffle = grid("cortar-apilar", 10, 2, 5);
  const rows: [string, Label, SheetRepeat, number, number, number][] = [
    // [what, label, repeat, end typed, sheets taken, end the run then prints]
    ["500 tickets, 10 a sheet", label("num", { from: 1 }), raffle, 500, 50, 500],
    ["505 fills the 51st sheet", label("num", { from: 1 }), raffle, 505, 51, 510],
    ["fewer than a sheet", label("qr", { from: 1 }), raffle, 3, 1, 10],
    [
      "an end before the start counts down",
      label("num", { from: 20, increment: -1 }),
      raffle,
      1,
      2,
      1,
    ],
    ["step 5", label("num", { from: 0, increment: 5 }), raffle, 995, 20, 995],
    ["an emptied field is the first value alone", label("num", { from: 7 }), raffle, 0, 1, 16],
    [
      "once per sheet",
      { ...label("num", { from: 1 }), id: 4 },
      { ...raffle, labelIds: [1] },
      30,
      30,
      30,
    ],
  ];
  for (const [what, lb, r, typed, sheets, printedEnd] of rows) {
    assert.equal(sheetsToReach(lb, r, typed), sheets, what);
    assert.equal(runSeries(lb, { ...r, sheets }).last, printedEnd, what);
  }
});

test("the next series of a repeated label follows the last value the run prints", () => {
  const lb = label("qr", { from: 1, to: 100, varData: "RIFA-{N}", digits: 4 });
  const r = grid("cortar-apilar", 50, 2, 5);
  assert.deepEqual(nextSeriesRange(seriesAsPrinted(lb, r)), { start: 501, end: 1000 });
  // Without a repeat the label's own range holds, and a label without a series is left as it is.
  assert.deepEqual(nextSeriesRange(seriesAsPrinted(lb, null)), { start: 101, end: 200 });
  const text = label("statictext");
  assert.equal(seriesAsPrinted(text, r), text);
});

test("the panel's note says what the run prints of a series and what sets it", () => {
  const r = grid("cortar-apilar", 50, 2, 5);
  assert.equal(
    runSeriesNote(label("num", { from: 1 }), r),
    "Repetida en la hoja: 50 hojas × 10 copias imprimen del 1 al 500. «Hasta» cambia las hojas de la tirada.",
  );
  assert.equal(
    runSeriesNote({ ...label("num", { from: 1 }), id: 3 }, { ...r, labelIds: [1] }),
    "Una vez por hoja: las 50 hojas de la tirada imprimen del 1 al 50. «Hasta» cambia las hojas de la tirada.",
  );
  assert.equal(
    runSeriesNote(label("num", { from: 1 }), { ...r, sheets: 1, labelIds: [2] }),
    "Una vez por hoja: la hoja de la tirada imprime del 1 al 1. «Hasta» cambia las hojas de la tirada.",
  );
});
