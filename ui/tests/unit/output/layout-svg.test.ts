// The vector form of layout items: the rectangles of each colour come back as one path that covers
// exactly those rectangles; text stays text, escaped; pictures, turns and clips land where the
// painters put them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { layoutSvgMarkup, type PictureSource } from "../../../src/output/layout-svg.ts";
import type { LayoutItem } from "../../../src/output/layout-items.ts";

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

const text = (fields: Partial<Extract<LayoutItem, { kind: "text" }>>): LayoutItem => ({
  kind: "text",
  x: 0,
  y: 0,
  text: "",
  family: "Arial",
  sizePx: 10,
  bold: false,
  italic: false,
  color: "#000000",
  ...fields,
});

test("each colour's rectangles become one path over the same places; the box is the drawing's area", () => {
  const items: LayoutItem[] = [
    { kind: "rects", color: "#ffffff", rects: [100, 200, 60, 40], snap: true },
    {
      kind: "rects",
      color: "#000000",
      rects: [110, 205, 2, 30, 113.5, 205, 1.25, 30, 120, 205, 3, 30],
      snap: true,
    },
    text({ x: 130, y: 238, text: "A&B <1>" }),
  ];
  const markup = layoutSvgMarkup(items, { x: 100, y: 200, width: 60, height: 40 });
  assert.match(markup, /^<svg [^>]*width="60px" height="40px" viewBox="100 200 60 40"/);
  assert.deepEqual(paths(markup), [
    { fill: "#ffffff", crisp: true, rects: [[100, 200, 60, 40]] },
    {
      fill: "#000000",
      crisp: true,
      rects: [
        [110, 205, 2, 30],
        [113.5, 205, 1.25, 30],
        [120, 205, 3, 30],
      ],
    },
  ]);
  assert.match(markup, /<text x="130" y="238"[^>]*>A&#38;B &#60;1&#62;<\/text>/);
});

test("rectangles without snapping are drawn smooth, and an item without any draws nothing", () => {
  const markup = layoutSvgMarkup(
    [
      { kind: "rects", color: "#123456", rects: [] },
      { kind: "rects", color: "#123456", rects: [1, 1, 2, 2] },
    ],
    { x: 0, y: 0, width: 10, height: 10 },
  );
  assert.deepEqual(paths(markup), [{ fill: "#123456", crisp: false, rects: [[1, 1, 2, 2]] }]);
});

test("text keeps its face quoted whole, its weight, style and colour; a condensed line squeezes from its start", () => {
  const markup = layoutSvgMarkup(
    [
      text({ x: 5, y: 20, text: "Nº 1", family: 'DejaVu "Sans"', bold: true, italic: true }),
      text({ x: 7, y: 40, text: "ancho", scaleX: 0.5, color: "#ff000080" }),
      text({ x: 9, y: 60, text: "" }),
    ],
    { x: 0, y: 0, width: 100, height: 100 },
  );
  const texts = [...markup.matchAll(/<text ([^>]*)>([^<]*)<\/text>/g)];
  assert.equal(texts.length, 2, "an empty line draws nothing");
  const [first, second] = texts.map(([, attrs, content]) => ({ attrs, content }));
  assert.equal(first.content, "Nº 1");
  assert.match(first.attrs, /font-family="&#34;DejaVu Sans&#34;"/);
  assert.match(first.attrs, /font-weight="bold"/);
  assert.match(first.attrs, /font-style="italic"/);
  assert.match(second.attrs, /transform="translate\(7 40\) scale\(0.5 1\)"/);
  assert.match(second.attrs, /fill="#ff000080"/);
  assert.doesNotMatch(second.attrs, /font-weight|font-style/);
});

test("a picture's part lands on its box, cut to it; mirroring turns it about the box's centre", () => {
  const pictures: PictureSource = (id) => (id === "p1" ? { width: 200, height: 100 } : null);
  const markup = layoutSvgMarkup(
    [
      // The right half of the picture (100 × 100 from x = 100) shown 50 × 50 at (10, 20).
      { kind: "picture", id: "p1", x: 10, y: 20, w: 50, h: 50, src: [100, 0, 100, 100] },
      { kind: "picture", id: "p1", x: 0, y: 100, w: 40, h: 20, flipH: true },
      { kind: "picture", id: "unknown", x: 0, y: 0, w: 10, h: 10 },
    ],
    { x: 0, y: 0, width: 100, height: 200 },
    pictures,
  );
  const images = [...markup.matchAll(/<image ([^>]*)\/>/g)].map(([, attrs]) => attrs);
  assert.equal(images.length, 2, "a picture the run does not have is left out");
  assert.match(images[0], /data-picture="p1" x="-40" y="20" width="100" height="50"/);
  assert.match(
    markup,
    /<svg x="10" y="20" width="50" height="50" viewBox="10 20 50 50"[^>]*overflow="hidden">/,
  );
  assert.match(images[1], /x="0" y="100" width="40" height="20"/);
  assert.match(markup, /transform="translate\(20 110\) scale\(-1 1\) translate\(-20 -110\)"/);
});

test("a group is turned by its transform and cut to its clip in its own coordinates", () => {
  const markup = layoutSvgMarkup(
    [
      {
        kind: "group",
        transform: [0, 1, -1, 0, 50, 0],
        clip: [0, 0, 30, 10],
        items: [{ kind: "rects", color: "#000000", rects: [0, 0, 100, 5] }],
      },
      { kind: "group", clip: [0, 0, 0, 10], items: [text({ text: "oculto" })] },
      { kind: "background" },
    ],
    { x: 0, y: 0, width: 60, height: 60 },
  );
  assert.match(
    markup,
    /<g transform="matrix\(0 1 -1 0 50 0\)"><svg x="0" y="0" width="30" height="10" viewBox="0 0 30 10"[^>]*><path fill="#000000" d="M0 0h100v5h-100z"\/><\/svg><\/g>/,
  );
  assert.doesNotMatch(markup, /oculto/, "a clip without area hides everything in it");
});
