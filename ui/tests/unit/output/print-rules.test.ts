// Values of a print run, the page order with copies, progress texts, escaping and the print document.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  INLINE_PICTURE_MAX_CHARS,
  PictureSources,
  embeddedPicture,
  escapeAttr,
  escapeText,
  printDocument,
  printPages,
  printPaperMm,
  progressText,
  readPrintRun,
  startText,
} from "../../../src/output/print-rules.ts";

const fields = { from: "1", to: "100", copies: "1", printBg: "1" };

test("the dialog's fields read with their substitutions", () => {
  const cases: [Partial<typeof fields>, Partial<ReturnType<typeof readPrintRun>>][] = [
    [{}, { firstSheet: 1, lastSheet: 100, copies: 1, withBackground: true, totalPages: 100 }],
    [
      { from: "", to: "", copies: "" },
      { firstSheet: 1, lastSheet: 100, copies: 1 },
    ],
    [
      { from: "0", to: "0", copies: "0" },
      { firstSheet: 1, lastSheet: 100, copies: 1 },
    ],
    [
      { from: "abc", to: "x", copies: "—" },
      { firstSheet: 1, lastSheet: 100, copies: 1 },
    ],
    [
      { from: "3.9", to: "7.2", copies: "2.5" },
      { firstSheet: 3, lastSheet: 7, copies: 2 },
    ],
    [{ from: "1", to: "2", copies: "3" }, { totalPages: 6 }],
    // Outside the bounds the fields offer, values are taken as typed.
    [{ copies: "25" }, { copies: 25, totalPages: 2500 }],
    [{ printBg: "0" }, { withBackground: false }],
    // A range that ends before it starts gives no page, and says so.
    [{ from: "5", to: "2" }, { totalPages: 0 }],
    [{ copies: "-2" }, { copies: -2, totalPages: 0 }],
  ];
  for (const [typed, expected] of cases) {
    const run = readPrintRun({ ...fields, ...typed });
    for (const [key, value] of Object.entries(expected)) {
      assert.equal(run[key as keyof typeof run], value, `${JSON.stringify(typed)} → ${key}`);
    }
  }
});

test("pages run through the sheets in order with the copies of one sheet together", () => {
  const pages = [...printPages(readPrintRun({ ...fields, from: "1", to: "2", copies: "3" }))];
  assert.deepEqual(
    pages.map((p) => [p.count, p.sheetNumber, p.sheetIndex, p.copy]),
    [
      [1, 1, 0, 1],
      [2, 1, 0, 2],
      [3, 1, 0, 3],
      [4, 2, 1, 1],
      [5, 2, 1, 2],
      [6, 2, 1, 3],
    ],
  );
  assert.equal(pages.length, readPrintRun({ ...fields, to: "2", copies: "3" }).totalPages);
});

test("an empty range or negative copies give no page at all", () => {
  for (const typed of [{ from: "9", to: "3" }, { copies: "-1" }]) {
    assert.deepEqual([...printPages(readPrintRun({ ...fields, ...typed }))], []);
  }
});

test("the overlay names the total first and the count at every tenth page", () => {
  assert.equal(startText(6), "Generando 6 página(s)…");
  const shown = [];
  for (let count = 1; count <= 25; count++) shown.push(progressText(count, 25));
  assert.deepEqual(
    shown.filter((t) => t !== null),
    ["Generando página 10 / 25…", "Generando página 20 / 25…"],
  );
});

test("text and attribute values cannot become markup", () => {
  assert.equal(escapeText(`<b>1 & 2</b>`), "&lt;b&gt;1 &amp; 2&lt;/b&gt;");
  assert.equal(escapeText("a\rb"), "a&#13;b");
  assert.equal(escapeAttr(`x" onload="y' <z>&`), "x&quot; onload=&quot;y&#39; &lt;z&gt;&amp;");
});

test("only pictures embedded in the design are shown", () => {
  const cases: [unknown, string][] = [
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["DATA:IMAGE/jpeg;base64,AAAA", "DATA:IMAGE/jpeg;base64,AAAA"],
    ["http://outside.invalid/fondo.png", ""],
    ["javascript:alert(1)", ""],
    ["data:text/html,<script>alert(1)</script>", ""],
    [null, ""],
    [42, ""],
  ];
  for (const [url, expected] of cases) assert.equal(embeddedPicture(url), expected, String(url));
});

test("small pictures are written where they stand; a large one is shared, made once", () => {
  const shared: string[] = [];
  const sources = new PictureSources((url) => {
    shared.push(url);
    return `blob:shared-${shared.length}`;
  });
  const small = "data:image/png;base64,AAAA";
  const large = "data:image/png;base64," + "A".repeat(INLINE_PICTURE_MAX_CHARS);
  const other = "data:image/png;base64," + "B".repeat(INLINE_PICTURE_MAX_CHARS);
  assert.deepEqual(
    [small, large, small, large, other, large].map((url) => sources.src(url)),
    [small, "blob:shared-1", small, "blob:shared-1", "blob:shared-2", "blob:shared-1"],
  );
  assert.deepEqual(shared, [large, other]);
});

test("the print document: title as text, page and paper size, pages in order, one script of its own", () => {
  const html = printDocument({
    title: "Rifa </title><script>alert(1)</script>",
    pageWidthPx: 794,
    pageHeightPx: 1123,
    pages: ['<div class="page">A</div>', '<div class="page">B</div>'],
  });
  assert.match(
    html,
    /<title>Rifa &lt;\/title&gt;&lt;script&gt;alert\(1\)&lt;\/script&gt;<\/title>/,
  );
  assert.match(html, /\.page\{[^}]*width:794px;height:1123px/);
  assert.ok(html.indexOf(">A</div>") < html.indexOf(">B</div>"));
  assert.equal(html.split("<script>").length - 1, 1);
  assert.equal(html.split("</script>").length - 1, 1);
  // Paper of the page's whole millimetres, without margins, named for the host as well.
  assert.match(html, /@page\{size:210mm 297mm;margin:0\}/);
  assert.match(html, /<meta name="velumo-page-mm" content="210 297">/);
  // Printed, a page's box is the paper's width and a pixel short of its height: never a page more.
  assert.match(html, /@media print\{[^@]*\.page\{[^}]*width:210mm;height:calc\(297mm - 1px\)/);
});

test("the paper of a page: its size in whole millimetres, at least 1 mm", () => {
  const cases: [number, number, { widthMm: number; heightMm: number }][] = [
    [794, 1123, { widthMm: 210, heightMm: 297 }],
    [1123, 794, { widthMm: 297, heightMm: 210 }],
    [378, 189, { widthMm: 100, heightMm: 50 }],
    [0, NaN, { widthMm: 1, heightMm: 1 }],
  ];
  for (const [w, h, want] of cases) assert.deepEqual(printPaperMm(w, h), want, `${w} × ${h}`);
});
