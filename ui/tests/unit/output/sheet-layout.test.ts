// The sheet layout: what each label type puts on a sheet, rotated and aligned, and symbols that decode.
import { test } from "node:test";
import assert from "node:assert/strict";
import jsQR from "jsqr";
import { createLabel, type Label } from "../../../src/document/label.ts";
import type {
  GroupItem,
  LayoutItem,
  RectsItem,
  TextItem,
  TextMeasure,
} from "../../../src/output/layout-items.ts";
import { fontText, normaliseColor } from "../../../src/output/layout-items.ts";
import {
  labelFont,
  labelItems,
  sheetLayout,
  type LayoutEnvironment,
} from "../../../src/output/sheet-layout.ts";
import { qrModules } from "../../../src/output/qr-modules.ts";
import { barcodeLayout, qrLayout, useQrSymbols } from "../../../src/output/symbol-layout.ts";
import { decodeCode128 } from "../../browser/symbols-code128.ts";

/** Every character half as wide as the size; ascent 0.9 and descent 0.2 of the size. */
const measure: TextMeasure = {
  width: (text, font) => text.length * font.sizePx * 0.5,
  metrics: (font) => ({ ascent: font.sizePx * 0.9, descent: font.sizePx * 0.2 }),
};
const env: LayoutEnvironment = {
  measure,
  picture: (src) => (src.includes("square") ? { id: "p1", width: 100, height: 100 } : null),
};
const PX_PER_CM = 40;

function label(type: string, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, 1), ...fields };
}

/** The baseline of a line of `size` px with the measure above: (size − 1.1 size) / 2 + 0.9 size. */
const baseline = (size: number) => size * 0.85;

function texts(items: readonly LayoutItem[]): TextItem[] {
  return items.flatMap((item) =>
    item.kind === "text" ? [item] : item.kind === "group" ? texts(item.items) : [],
  );
}

test("line labels: one run from the corner whatever the alignment, turned about the corner", () => {
  const cases: [Partial<Label>, string, number][] = [
    [{ type: "num", from: 7, digits: 3, align: "left" }, "009", 0],
    [{ type: "num", from: 7, digits: 3, align: "right", increment: 2 }, "011", 0],
    [{ type: "text", varData: "A\n\nB\nC", align: "center" }, "C", 90],
    [{ type: "text", varData: "A\nB", fontItalic: true, fontBold: false }, "A", -30],
  ];
  for (const [fields, text, rotation] of cases) {
    const lb = label(String(fields.type), { x: 100, y: 50, fontSize: 20, rotation, ...fields });
    const items = labelItems(lb, 2, PX_PER_CM, env);
    assert.equal(items.length, 1);
    const group = items[0] as GroupItem;
    const run = (rotation ? group.items[0] : items[0]) as TextItem;
    assert.deepEqual(
      { x: run.x, y: run.y, text: run.text, sizePx: run.sizePx, italic: run.italic },
      { x: 100, y: 50 + baseline(20), text, sizePx: 20, italic: Boolean(fields.fontItalic) },
    );
    if (rotation) {
      const [a, b, c, d, e, f] = group.transform!;
      const t = (rotation * Math.PI) / 180;
      assert.ok(Math.abs(a - Math.cos(t)) < 1e-9 && Math.abs(b - Math.sin(t)) < 1e-9);
      // The corner stays where it is.
      assert.ok(Math.abs(a * 100 + c * 50 + e - 100) < 1e-9);
      assert.ok(Math.abs(b * 100 + d * 50 + f - 50) < 1e-9);
    } else {
      assert.equal(group.kind, "text");
    }
  }
});

test("fixed text wraps in its box, aligns each line within it and drops lines below its height", () => {
  // Box 3 cm = 120 px; 20 px text gives 10 px per character: "WWWW WWWW" (90 px) fits, a third word not.
  const base = { x: 10, y: 20, boxW: 3, boxH: 0, fontSize: 20, staticText: "WWWW WWWW WWWW\nab" };
  const cases: [Partial<Label>, [number, string][]][] = [
    [
      { align: "left" },
      [
        [10, "WWWW WWWW "],
        [10, "WWWW"],
        [10, "ab"],
      ],
    ],
    [
      { align: "center" },
      [
        [10 + (120 - 90) / 2, "WWWW WWWW "],
        [10 + (120 - 40) / 2, "WWWW"],
        [10 + (120 - 20) / 2, "ab"],
      ],
    ],
    [
      { align: "right", boxH: 1 },
      [
        [10 + 120 - 90, "WWWW WWWW "],
        [10 + 120 - 40, "WWWW"],
      ],
    ],
  ];
  for (const [fields, expected] of cases) {
    const items = labelItems(label("statictext", { ...base, ...fields }), 0, PX_PER_CM, env);
    const group = items[0] as GroupItem;
    assert.deepEqual(group.clip, [10, 20, 120, fields.boxH ? 40 : 3 * 20]);
    assert.deepEqual(
      texts(items).map((t) => [t.x, t.text]),
      expected,
      String(fields.align),
    );
    assert.deepEqual(
      texts(items).map((t) => t.y),
      expected.map((_, k) => 20 + k * 20 + baseline(20)),
    );
  }
});

test("pictures are fitted into their box by reference, mirrored, and left out when missing", () => {
  const box = { x: 0, y: 0, boxW: 4, boxH: 2 }; // 160 × 80 px
  const cases: [Partial<Label>, Record<string, unknown> | null][] = [
    [
      { imgFit: "contain", imgSrc: "data:image/png;base64,square" },
      { id: "p1", x: 40, y: 0, w: 80, h: 80 },
    ],
    [
      { imgFit: "cover", imgFlipH: true, imgSrc: "data:image/png;base64,square" },
      { id: "p1", x: 0, y: 0, w: 160, h: 80, src: [0, 25, 100, 50], flipH: true },
    ],
    [
      { imgFit: "fill", imgFlipV: true, imgSrc: "data:image/png;base64,square" },
      { id: "p1", x: 0, y: 0, w: 160, h: 80, flipV: true },
    ],
    [{ imgSrc: "data:image/png;base64,broken" }, null],
    [{ imgSrc: "https://elsewhere.example/a.png" }, null],
  ];
  for (const [fields, expected] of cases) {
    const items = labelItems(label("image", { ...box, ...fields }), 0, PX_PER_CM, env);
    if (expected === null) {
      assert.deepEqual(items, []);
      continue;
    }
    const group = items[0] as GroupItem;
    assert.deepEqual(group.clip, [0, 0, 160, 80]);
    assert.deepEqual(group.items, [{ kind: "picture", ...expected }]);
  }
});

/** One scan line through a symbol's bars, one sample per `step` page px: 0 where black, 255 elsewhere. */
function scanLine(rects: number[], y: number, from: number, to: number, step: number): number[] {
  const row: number[] = [];
  for (let x = from + step / 2; x < to; x += step) {
    let ink = false;
    for (let i = 0; i < rects.length && !ink; i += 4) {
      ink =
        x >= rects[i] &&
        x < rects[i] + rects[i + 2] &&
        y >= rects[i + 1] &&
        y < rects[i + 1] + rects[i + 3];
    }
    row.push(ink ? 0 : 255);
  }
  return row;
}

test("barcode bars are merged runs with ten white modules on each side, and decode to their text", () => {
  const cases: [string, Partial<Label>][] = [
    ["VLM-0042", { bcWidth: 2 }],
    ["0", { bcWidth: 1, bcShowText: false }],
    ["FAC-000123", { bcWidth: 3, bcHeight: 60 }],
  ];
  for (const [text, fields] of cases) {
    const lb = label("barcode", { x: 30, y: 40, ...fields });
    const w = fields.bcWidth!;
    const symbol = barcodeLayout(text, lb, 30, 40, measure);
    const [ground, bars] = symbol.items as RectsItem[];
    assert.deepEqual(ground.rects, [30, 40, symbol.width, symbol.height]);
    assert.equal(ground.color, "#ffffff");
    assert.equal(bars.color, "#000000");
    assert.equal(bars.snap, true);
    const lefts = bars.rects.filter((_, i) => i % 4 === 0);
    const rights = lefts.map((x, k) => x + bars.rects[k * 4 + 2]);
    assert.equal(Math.min(...lefts), 30 + 10 * w, `${text}: quiet zone on the left`);
    assert.equal(30 + symbol.width - Math.max(...rights), 10 * w, `${text}: on the right`);
    // Runs never touch: a wide bar is one rectangle, not a row of modules.
    for (let k = 1; k < lefts.length; k++) assert.ok(lefts[k] > rights[k - 1], `${text}: ${k}`);
    const row = scanLine(bars.rects, 40 + 4 + 1, 30, 30 + symbol.width, w);
    assert.equal(decodeCode128(row), text);
    const label_ = texts(symbol.items);
    if (fields.bcShowText === false) assert.deepEqual(label_, []);
    else {
      assert.equal(label_.length, 1);
      assert.equal(label_[0].text, text);
      // Centred under the bars, its baseline below them by the renderer's gap and size.
      const barsCentre = (Math.min(...lefts) + Math.max(...rights)) / 2;
      assert.ok(Math.abs(label_[0].x + (text.length * 11 * 0.5) / 2 - barsCentre) <= 1);
      assert.equal(label_[0].y, 40 + 4 + (fields.bcHeight ?? 40) + 2 + 11);
    }
  }
});

test("a barcode at a position of many decimals is given in thousandths of a px, edges kept", () => {
  // 10.6 mm and 26.5 mm in page px: the positions a design in millimetres gives.
  const [x, y] = [40.06299212598425, 100.15748031496064];
  const lb = label("barcode", { bcWidth: 2.5, bcHeight: 60 });
  const symbol = barcodeLayout("00000008", lb, x, y, measure);
  const [ground, bars] = symbol.items as RectsItem[];
  const [text] = texts(symbol.items);
  for (const v of [...ground.rects, ...bars.rects, text.x, text.y]) {
    assert.equal(Math.round(v * 1000) / 1000, v, `${v} has more than three decimals`);
  }
  // Every bar a whole number of modules wide, the quiet zone whole, and the symbol still reads.
  for (let i = 0; i < bars.rects.length; i += 4) {
    const modules = bars.rects[i + 2] / 2.5;
    assert.ok(Math.abs(modules - Math.round(modules)) < 1e-3, `bar ${i / 4}: ${modules} modules`);
  }
  assert.ok(Math.abs(bars.rects[0] - ground.rects[0] - 25) < 1e-3);
  const row = scanLine(bars.rects, y + 10, ground.rects[0], ground.rects[0] + symbol.width, 2.5);
  assert.equal(decodeCode128(row), "00000008");
});

test("EAN-13 keeps the renderer's taller guard bars and its digits under the halves", () => {
  const symbol = barcodeLayout(
    "5901234123457",
    label("barcode", { bcType: "EAN13" }),
    0,
    0,
    measure,
  );
  const bars = (symbol.items[1] as RectsItem).rects;
  const heights = new Set(bars.filter((_, i) => i % 4 === 3));
  assert.equal(heights.size, 2, "bars of two heights");
  assert.deepEqual(
    texts(symbol.items).map((t) => t.text),
    ["5", "901234", "123457"],
  );
});

test("a barcode the symbology refuses becomes the red Barcode: line 12 px below its corner", () => {
  const items = labelItems(
    label("barcode", { x: 20, y: 30, bcType: "EAN13", bcMode: "static", bcStatic: "ABC" }),
    0,
    PX_PER_CM,
    env,
  );
  assert.equal(items.length, 1);
  const line = items[0] as TextItem;
  assert.deepEqual(
    [line.x, line.y, line.color, line.family, line.sizePx],
    [20, 42, "#cc0000", "Arial", 11],
  );
  assert.match(line.text, /^Barcode: "ABC" is not a valid input for EAN13/);
});

test("QR modules are row runs, stacked where rows repeat, on a white qrSize square that decodes to its text", () => {
  const cases: [string, number][] = [
    ["Nro 001", 80],
    ["https://velumo.example/t/0042", 120],
  ];
  for (const [text, side] of cases) {
    const symbol = qrLayout(text, 10, 20, side);
    const [ground, runs] = symbol.items as RectsItem[];
    assert.deepEqual(ground.rects, [10, 20, side, side]);
    // Every rectangle a whole number of modules high (to thousandths of a px), some more than one;
    // none continues straight into another of the same columns.
    const rects = Array.from({ length: runs.rects.length / 4 }, (_, i) =>
      runs.rects.slice(i * 4, i * 4 + 4),
    );
    const module = Math.min(...rects.map((r) => r[3]));
    for (const [, , , h] of rects) {
      assert.ok(
        Math.abs(h / module - Math.round(h / module)) * module <= 0.002 * h,
        `${text}: ${h}`,
      );
    }
    assert.ok(
      rects.some((r) => r[3] > 1.5 * module),
      `${text}: no rows stacked`,
    );
    for (const a of rects) {
      const below = rects.find(
        (b) => b[0] === a[0] && b[2] === a[2] && Math.abs(b[1] - (a[1] + a[3])) < 0.002,
      );
      assert.equal(below, undefined, `${text}: ${a} continues into ${below}`);
    }
    // Drawn at 4 px per page px, the picture reads back with a decoder of its own.
    const scale = 4;
    const size = side * scale;
    const rgba = new Uint8ClampedArray(size * size * 4).fill(255);
    for (let i = 0; i < runs.rects.length; i += 4) {
      const [x, y, w, h] = runs.rects.slice(i, i + 4).map((v) => v * scale);
      for (let py = Math.round(y - 20 * scale); py < Math.round(y + h - 20 * scale); py++) {
        for (let px = Math.round(x - 10 * scale); px < Math.round(x + w - 10 * scale); px++) {
          rgba.fill(0, (py * size + px) * 4, (py * size + px) * 4 + 3);
        }
      }
    }
    assert.equal(jsQR(rgba, size, size)?.data, text);
  }
});

test("a QR encoded ahead (as the export's workers do) lays out as one encoded in place", () => {
  const text = "https://velumo.example/t/0042";
  const inPlace = qrLayout(text, 10, 20, 100);
  try {
    useQrSymbols(new Map([[text, qrModules(text)]]));
    assert.deepEqual(qrLayout(text, 10, 20, 100), inPlace);
    // A text the workers could not encode is one the layout leaves out, as in place.
    useQrSymbols(new Map([[text, null]]));
    assert.throws(() => qrLayout(text, 10, 20, 100));
    assert.throws(() => qrModules("x".repeat(3000)));
  } finally {
    useQrSymbols(new Map());
  }
});

test("a sheet is the background, then every label in order, with that sheet's values", () => {
  const labels = [
    label("num", { x: 5, y: 5, from: 5, increment: 1, digits: 3 }),
    label("qr", { x: 100, y: 100, varData: "T-{N}", from: 1, digits: 2 }),
    label("unknown-kind", {}),
  ];
  const layout = sheetLayout({ labels, pxPerCm: PX_PER_CM, background: true }, 2, env);
  assert.equal(layout.sheet, 2);
  assert.deepEqual(
    layout.items.map((i) => i.kind),
    ["background", "text", "rects", "rects"],
  );
  assert.equal((layout.items[1] as TextItem).text, "007");
  const without = sheetLayout({ labels, pxPerCm: PX_PER_CM, background: false }, 0, env);
  assert.equal(without.items[0].kind, "text");
});

test("colours are normalised to #rrggbb, with the alpha only when not opaque", () => {
  const cases: [string, string][] = [
    ["#000", "#000000"],
    ["#ABCDEF", "#abcdef"],
    ["#11223380", "#11223380"],
    ["#123f", "#112233"],
    ["rgb(255, 0, 10)", "#ff000a"],
    ["rgba(0,0,0,0.5)", "#00000080"],
    ["red", "#ff0000"],
    ["not a colour", "#000000"],
  ];
  for (const [css, expected] of cases) assert.equal(normaliseColor(css), expected, css);
});

test("a text label's face names italic, bold, size and the whole family, as canvas and engine read it", () => {
  const cases: [Partial<Label>, string][] = [
    [
      { fontItalic: true, fontBold: true, fontSize: 0, fontFamily: "Times New Roman" },
      'italic bold 20px "Times New Roman"',
    ],
    [{ fontSize: 12, fontBold: false, fontFamily: "" }, '12px "Arial"'],
    [{ fontFamily: 'a"b', fontBold: false, fontSize: 20 }, '20px "ab"'],
  ];
  for (const [fields, font] of cases) assert.equal(fontText(labelFont(label("num", fields))), font);
});
