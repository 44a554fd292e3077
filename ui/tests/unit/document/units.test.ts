// Page units and presets: millimetres to page pixels and back, box scale, size-field entries.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  MM_TO_PX,
  mmToPx,
  pageSizeMmFromField,
  pxPerCm,
  pxToMm,
} from "../../../src/document/units.ts";
import {
  CANVAS_PRESETS,
  parsePresetValue,
  presetValueForPage,
} from "../../../src/document/presets.ts";

test("every preset turns into the page size in pixels the size selector promises", () => {
  const expected: Record<string, [number, number] | null> = {
    Personalizado: null,
    "A4 vertical": [794, 1123],
    "A4 horizontal": [1123, 794],
    "A5 vertical": [559, 794],
    "A5 horizontal": [794, 559],
    "10×15 cm": [378, 567],
    "Carta vertical": [816, 1054],
  };
  assert.deepEqual(
    CANVAS_PRESETS.map((p) => p.label),
    Object.keys(expected),
  );
  for (const preset of CANVAS_PRESETS) {
    const size = parsePresetValue(preset.value);
    const px = size ? [mmToPx(size.widthMm), mmToPx(size.heightMm)] : null;
    assert.deepEqual(px, expected[preset.label], preset.label);
  }
});

test("page pixels convert back to the millimetres they came from", () => {
  assert.equal(MM_TO_PX, 3.7795275591);
  for (const [mm, px] of [
    [100, 378],
    [150, 567],
    [210, 794],
    [297, 1123],
  ]) {
    assert.equal(mmToPx(mm), px);
    assert.equal(pxToMm(px), mm);
  }
});

test("conversions give whole numbers, fractional PDF pages included", () => {
  // 0.5 mm is 1.89 px; 1.5 / MM_TO_PX is 0.397 mm.
  assert.equal(mmToPx(0.5), 2);
  assert.equal(pxToMm(1.5), 0);
  // A fractional PDF page size shows as whole millimetres.
  assert.equal(pxToMm(1190.56), 315);
  assert.equal(pxToMm(1683.78), 446);
});

test("the size list names the preset a page's size matches, or Personalizado", () => {
  const cases: [number, number, string][] = [
    [794, 1123, "210x297"],
    [1123, 794, "297x210"],
    [378, 567, "100x150"],
    [559, 794, "148x210"],
    [816, 1054, "216x279"],
    [793, 1123, ""],
    [1123, 1123, ""],
  ];
  for (const [w, h, want] of cases) assert.equal(presetValueForPage(w, h), want, `${w} × ${h}`);
});

test("a preset value that is not width x height selects nothing", () => {
  for (const value of ["", "x", "210", "210x", "ax297", "210×297"]) {
    assert.equal(parsePresetValue(value), null, JSON.stringify(value));
  }
  assert.deepEqual(parsePresetValue("100x150"), { widthMm: 100, heightMm: 150 });
});

test("label boxes are measured with the page's centimetre scale", () => {
  assert.ok(Math.abs(pxPerCm(794, "210") - 37.8095238) < 1e-6);
  // The field is read as a decimal number; an empty or unusable one counts as 210 mm.
  assert.ok(Math.abs(pxPerCm(794, "105.5") - 75.260663) < 1e-5);
  for (const text of ["", "0", "abc", "-20"]) {
    assert.equal(pxPerCm(794, text), pxPerCm(794, "210"), JSON.stringify(text));
  }
});

test("a page-size entry applies its whole millimetres, or the fall-back when unusable", () => {
  const cases: [string, number][] = [
    ["150.7", 150],
    ["100", 100],
    ["", 210],
    ["0", 210],
    ["0.4", 210],
    ["-30", 210],
    ["abc", 210],
  ];
  for (const [text, mm] of cases) assert.equal(pageSizeMmFromField(text, 210), mm, text);
});
