// Draw scale, output sizes, wrapping of fixed text and picture fitting of the sheet rasteriser.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  baselineInLine,
  drawScale,
  fitPicture,
  minimumScale,
  outputSize,
  surfaceSizeProblem,
  wrapLines,
} from "../../../src/output/raster-rules.ts";

const A4 = { w: 794, h: 1123 };

test("an A4 page gives the sizes of each resolution, rounded halves up", () => {
  const cases: [number, number, number][] = [
    [300, 2481, 3509],
    [400, 3308, 4679],
    [600, 4963, 7019],
  ];
  for (const [dpi, width, height] of cases) {
    const s = drawScale(dpi, A4.w, false, 0);
    assert.deepEqual(outputSize(A4.w, A4.h, s), { width, height }, `${dpi} DPI`);
  }
});

test("a background with more pixels raises the scale; one with fewer, or left out, does not", () => {
  assert.equal(drawScale(300, A4.w, true, 2480), 3.125);
  assert.equal(drawScale(300, A4.w, true, 4000), 4000 / 794);
  assert.deepEqual(outputSize(A4.w, A4.h, drawScale(300, A4.w, true, 4000)), {
    width: 4000,
    height: 5657,
  });
  assert.equal(drawScale(300, A4.w, false, 4000), 3.125);
  assert.equal(drawScale(600, A4.w, true, 0), 6.25);
});

test("a resolution that is not a number draws at 300 DPI", () => {
  assert.equal(minimumScale(NaN), 3.125);
  assert.equal(minimumScale(0), 3.125);
});

test("a surface beyond what the web view can draw is refused with its size", () => {
  assert.equal(surfaceSizeProblem(4963, 7019), null);
  assert.match(surfaceSizeProblem(20000, 28285) ?? "", /20000 × 28285/);
  assert.match(surfaceSizeProblem(40000, 10) ?? "", /40000 × 10/);
});

// One unit per character makes widths easy to read in the cases below.
const mono = (s: string) => s.length;

test("fixed text wraps at the box width as on screen", () => {
  const cases: [string, number, string[]][] = [
    ["uno dos tres", 7, ["uno dos ", "tres"]],
    ["uno dos tres", 12, ["uno dos tres"]],
    ["abcdefghij", 4, ["abcd", "efgh", "ij"]],
    ["a\n\nb", 10, ["a", "", "b"]],
    ["  dos  espacios", 20, ["  dos  espacios"]],
    ["xx abcdefgh", 4, ["xx ", "abcd", "efgh"]],
    ["", 5, [""]],
  ];
  for (const [text, width, lines] of cases) {
    assert.deepEqual(wrapLines(text, width, mono), lines, JSON.stringify(text));
  }
});

test("a box narrower than one character still shows every character, one per line", () => {
  assert.deepEqual(wrapLines("abc", 0.5, mono), ["a", "b", "c"]);
});

test("pictures fit their box by contain, cover and fill", () => {
  // A square picture in a 4 × 3 box.
  assert.deepEqual(fitPicture("contain", 100, 100, 40, 30), {
    sx: 0,
    sy: 0,
    sw: 100,
    sh: 100,
    dx: 5,
    dy: 0,
    dw: 30,
    dh: 30,
  });
  assert.deepEqual(fitPicture("cover", 100, 100, 40, 30), {
    sx: 0,
    sy: 12.5,
    sw: 100,
    sh: 75,
    dx: 0,
    dy: 0,
    dw: 40,
    dh: 30,
  });
  assert.deepEqual(fitPicture("fill", 100, 100, 40, 30), {
    sx: 0,
    sy: 0,
    sw: 100,
    sh: 100,
    dx: 0,
    dy: 0,
    dw: 40,
    dh: 30,
  });
  // Unknown or missing fits read as contain, as on screen.
  assert.deepEqual(
    fitPicture(undefined, 100, 100, 40, 30),
    fitPicture("contain", 100, 100, 40, 30),
  );
});

test("the baseline centres the font's height in the line box", () => {
  assert.equal(baselineInLine(20, 18, 4), 17);
  assert.equal(baselineInLine(20, 16, 4), 16);
});
