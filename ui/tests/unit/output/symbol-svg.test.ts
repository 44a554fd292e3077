// The vector form of a symbol: the rectangles of each colour come back as one path that covers
// exactly those rectangles, moved to the symbol's corner; text stays text, escaped.
import { test } from "node:test";
import assert from "node:assert/strict";
import { symbolSvgMarkup } from "../../../src/output/symbol-svg.ts";
import type { SymbolLayout } from "../../../src/output/symbol-layout.ts";

/** The rectangles a path of "M x y h w v h h -w z" runs draws, as [x, y, w, h] each. */
function rectanglesOf(d: string): number[][] {
  const runs = [...d.matchAll(/M(-?[\d.]+) (-?[\d.]+)h(-?[\d.]+)v(-?[\d.]+)h(-?[\d.]+)z/g)];
  assert.equal(runs.map((r) => r[0]).join(""), d, "the path holds nothing but rectangles");
  return runs.map(([, x, y, w, h, back]) => {
    assert.equal(Number(back), -Number(w), "each rectangle closes where it began");
    return [Number(x), Number(y), Number(w), Number(h)];
  });
}

function paths(markup: string): { fill: string; crisp: boolean; rects: number[][] }[] {
  return [
    ...markup.matchAll(/<path fill="([^"]*)"( shape-rendering="crispEdges")? d="([^"]*)"\/>/g),
  ].map(([, fill, crisp, d]) => ({ fill, crisp: !!crisp, rects: rectanglesOf(d) }));
}

test("each colour's rectangles become one path over the same places, from the symbol's corner", () => {
  const symbol: SymbolLayout = {
    width: 60,
    height: 40,
    items: [
      { kind: "rects", color: "#ffffff", rects: [100, 200, 60, 40], snap: true },
      {
        kind: "rects",
        color: "#000000",
        rects: [110, 205, 2, 30, 113.5, 205, 1.25, 30, 120, 205, 3, 30],
        snap: true,
      },
      {
        kind: "text",
        x: 130,
        y: 238,
        text: "A&B <1>",
        family: "Arial",
        sizePx: 10,
        bold: false,
        italic: false,
        color: "#000000",
      },
    ],
  };
  const markup = symbolSvgMarkup(symbol, 100, 200);
  assert.match(markup, /^<svg [^>]*width="60px" height="40px" viewBox="0 0 60 40">/);
  assert.deepEqual(paths(markup), [
    { fill: "#ffffff", crisp: true, rects: [[0, 0, 60, 40]] },
    {
      fill: "#000000",
      crisp: true,
      rects: [
        [10, 5, 2, 30],
        [13.5, 5, 1.25, 30],
        [20, 5, 3, 30],
      ],
    },
  ]);
  assert.match(markup, /<text x="30" y="38"[^>]*>A&#38;B &#60;1&#62;<\/text>/);
});

test("rectangles without snapping are drawn smooth, and an item without any draws nothing", () => {
  const markup = symbolSvgMarkup(
    {
      width: 10,
      height: 10,
      items: [
        { kind: "rects", color: "#123456", rects: [] },
        { kind: "rects", color: "#123456", rects: [1, 1, 2, 2] },
      ],
    },
    0,
    0,
  );
  assert.deepEqual(paths(markup), [{ fill: "#123456", crisp: false, rects: [[1, 1, 2, 2]] }]);
});
