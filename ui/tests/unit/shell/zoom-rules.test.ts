// Zoom rules: limits, unrounded steps, the applied scale and the zoom field's entries.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  ZOOM_MAX,
  ZOOM_MIN,
  ZOOM_STEP,
  appliedScale,
  clampZoom,
  fitZoom,
  zoomFromEntry,
  zoomPercentText,
} from "../../../src/shell/zoom-rules.ts";

test("the zoom stays between 20 % and 400 %", () => {
  assert.deepEqual([ZOOM_MIN, ZOOM_MAX, ZOOM_STEP], [0.2, 4.0, 0.1]);
  const cases: [number, number][] = [
    [10, 4],
    [4, 4],
    [1.5, 1.5],
    [0.2, 0.2],
    [0.1, 0.2],
    [-3, 0.2],
  ];
  for (const [z, expected] of cases) assert.equal(clampZoom(z), expected, String(z));
});

test("steps add up unrounded; only the applied scale and the field are rounded", () => {
  let z = 1.0;
  z = clampZoom(z + ZOOM_STEP);
  z = clampZoom(z + ZOOM_STEP);
  assert.equal(z, 1.2000000000000002);
  assert.equal(appliedScale(z), 1.2);
  assert.equal(zoomPercentText(z), "120");
  for (let i = 0; i < 8; i++) z = clampZoom(z + ZOOM_STEP);
  assert.equal(zoomPercentText(z), "200");
  assert.equal(appliedScale(z), 2);
});

test("the zoom field applies the whole per cent of its entry", () => {
  const cases: [string, number | null][] = [
    ["100", 1],
    ["1000", 10],
    ["55.9", 0.55],
    ["20", 0.2],
    ["", null],
    ["abc", null],
  ];
  for (const [text, z] of cases) assert.equal(zoomFromEntry(text), z, JSON.stringify(text));
  // What the field then shows after clamping.
  assert.equal(zoomPercentText(clampZoom(zoomFromEntry("1000") as number)), "400");
  assert.equal(zoomPercentText(clampZoom(zoomFromEntry("55.9") as number)), "55");
  assert.equal(zoomPercentText(clampZoom(zoomFromEntry("5") as number)), "20");
});

test("zoom to fit: the whole page in the work area with its margin, in whole per cent", () => {
  const cases: [number, number, number, number, number][] = [
    // An A4 page in a 960 × 690 area: the height decides, (690 − 48) / 1123 = 0.5716.
    [960, 690, 794, 1123, 0.57],
    // A wide page in the same area: the width decides, (960 − 48) / 1500 = 0.608.
    [960, 690, 1500, 300, 0.6],
    // A small page grows to the area, up to the largest zoom.
    [1900, 1000, 100, 100, 4],
    // A huge one shrinks no further than the smallest.
    [300, 300, 5000, 5000, 0.2],
  ];
  for (const [aw, ah, pw, ph, z] of cases) assert.equal(fitZoom(aw, ah, pw, ph), z, `${pw}×${ph}`);
});
