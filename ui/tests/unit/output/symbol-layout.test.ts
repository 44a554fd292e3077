// Linear symbols as laid out for every painter: each bar edge on one grid of whole modules, the
// renderer's own pattern, quiet zones kept, at every bar width a label may have.
import { test } from "node:test";
import assert from "node:assert/strict";
import JsBarcode from "jsbarcode";
import type { RectsItem, TextItem, TextMeasure } from "../../../src/output/layout-items.ts";
import { barcodeLayout } from "../../../src/output/symbol-layout.ts";
import {
  BARCODE_TYPES,
  QUIET_ZONE_MODULES,
  barcodeOptions,
  offeredBarWidths,
  type BarcodeType,
} from "../../../src/output/symbols-options.ts";

/** A text each symbology takes; a symbology added to the list needs one here before it compiles. */
const SAMPLE: Record<BarcodeType, string> = {
  CODE128: "VLM-0042",
  CODE39: "AB-123",
  EAN13: "5901234123457",
  EAN8: "96385074",
  ITF14: "15400141288763",
  MSI: "1234",
  pharmacode: "1234",
  codabar: "A31117013B",
};

/** Monospace-like digits, the size of the renderer's own font, so texts have realistic widths. */
const measure: TextMeasure = {
  width: (text, font) => text.length * font.sizePx * 0.6,
  metrics: (font) => ({ ascent: font.sizePx * 0.8, descent: font.sizePx * 0.2 }),
};

/** The renderer's module pattern of a text, all its parts joined, blank modules at the ends cut. */
function rendererPattern(type: BarcodeType, text: string, width: number): string {
  const target: { encodings?: { data: string }[] } = {};
  JsBarcode(target, text, barcodeOptions({ bcType: type, bcWidth: width }));
  return (target.encodings ?? [])
    .map((e) => e.data)
    .join("")
    .replace(/^0+|0+$/g, "");
}

/** Quarter-px widths over the panel's range: the steps it offers and the sizes typed between them. */
const WIDTHS = [...new Set([...offeredBarWidths(), 1.25, 1.75, 2.25, 3.75, 9.75])].sort(
  (a, b) => a - b,
);

test("every symbology at every bar width puts each bar edge on one grid of whole modules", () => {
  for (const type of BARCODE_TYPES) {
    for (const w of WIDTHS) {
      const name = `${type} at bar width ${w}`;
      const x = 37.795;
      const symbol = barcodeLayout(SAMPLE[type], { bcType: type, bcWidth: w }, x, 20, measure);
      const [ground, bars] = symbol.items as RectsItem[];
      const origin = bars.rects[0];
      const modules: string[] = [];
      for (let i = 0; i < bars.rects.length; i += 4) {
        const from = (bars.rects[i] - origin) / w;
        const span = bars.rects[i + 2] / w;
        // Edges are given in thousandths of a px.
        const tolerance = 0.0015 / w;
        assert.ok(
          Math.abs(from - Math.round(from)) < tolerance,
          `${name}: bar ${i / 4} at ${from}`,
        );
        assert.ok(
          Math.abs(span - Math.round(span)) < tolerance,
          `${name}: bar ${i / 4} ${span} wide`,
        );
        while (modules.length < Math.round(from)) modules.push("0");
        for (let k = 0; k < Math.round(span); k++) modules.push("1");
      }
      assert.equal(modules.join(""), rendererPattern(type, SAMPLE[type], w), name);

      const lastBarEnd = bars.rects[bars.rects.length - 4] + bars.rects[bars.rects.length - 2];
      const groundEnd = ground.rects[0] + ground.rects[2];
      assert.ok(
        origin - ground.rects[0] >= QUIET_ZONE_MODULES * w - 1e-3,
        `${name}: left quiet zone`,
      );
      assert.ok(
        groundEnd - lastBarEnd >= QUIET_ZONE_MODULES * w - 1e-3,
        `${name}: right quiet zone`,
      );
      // The human-readable text stays on the symbol's white ground.
      for (const t of symbol.items.filter((item): item is TextItem => item.kind === "text")) {
        const right = t.x + measure.width(t.text, t);
        assert.ok(
          t.x >= ground.rects[0] - 1e-3 && right <= groundEnd + 1e-3,
          `${name}: "${t.text}"`,
        );
      }
    }
  }
});

test("text wider than a one-part symbol's bars centres the bars under it, the grid unbroken", () => {
  // Eight digits of a wide face are wider than their Code 128 (set C) at one module a px.
  const wide: TextMeasure = { ...measure, width: (text, font) => text.length * font.sizePx * 1.5 };
  const symbol = barcodeLayout("11111111", { bcType: "CODE128", bcWidth: 1 }, 0, 0, wide);
  const [ground, bars] = symbol.items as RectsItem[];
  const [label] = symbol.items.filter((item): item is TextItem => item.kind === "text");
  const textWidth = wide.width(label.text, label);
  const first = bars.rects[0];
  const last = bars.rects[bars.rects.length - 4] + bars.rects[bars.rects.length - 2];
  assert.ok(textWidth > last - first, "the text is the wider");
  assert.ok(Math.abs((first + last) / 2 - (label.x + textWidth / 2)) < 1e-3, "centred");
  assert.ok(label.x >= ground.rects[0] + QUIET_ZONE_MODULES - 1e-3);
  assert.ok(ground.rects[2] >= label.x + textWidth + QUIET_ZONE_MODULES - 1e-3);
});
