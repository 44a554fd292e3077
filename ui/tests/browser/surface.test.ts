// The design surface in a real page: sharp page surface, each label type's look, placeholders, rotation, handles.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App } from "./harness.ts";
import { createLabel, type Label } from "../../src/document/label.ts";
import { dark, inkBox, screenPage } from "./export-helpers.ts";

/** One page serves every test at a device-pixel ratio of 1; each test loads its own document. */
let app: App;
before(async () => {
  app = await openApp();
});
after(async () => {
  await app.close();
  await shutdown();
});

type Rect = {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
};

function label(type: string, id: number, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, id), ...fields };
}

/** Loads a document of `labels` on an A4 page through the designer's own loader. */
async function load(app: App, labels: Label[]): Promise<void> {
  await app.page.evaluate((labels) => {
    const w = window as unknown as Record<string, (...a: unknown[]) => unknown>;
    w.applyProjectData({
      v: 2,
      name: "Prueba",
      labels,
      canvasW: 794,
      canvasH: 1123,
      bgDataURL: null,
    });
  }, labels);
}

/** A label element's box in page px, measured against the page holder (zoom is 1 in these tests). */
async function boxOf(app: App, selector: string): Promise<Rect> {
  return app.page.evaluate((selector) => {
    const holder = document.getElementById("canvas-wrapper")!.getBoundingClientRect();
    const r = document.querySelector(selector)!.getBoundingClientRect();
    return {
      left: r.left - holder.left,
      top: r.top - holder.top,
      right: r.right - holder.left,
      bottom: r.bottom - holder.top,
      width: r.width,
      height: r.height,
    };
  }, selector);
}

async function resetZoom(app: App): Promise<void> {
  await app.page.evaluate(() => {
    const w = window as unknown as Record<string, ((...a: unknown[]) => unknown) | undefined>;
    w.resetZoom?.();
  });
  // The zoom eases over a short transition; measure once it has settled at 100 %.
  await app.page.waitForFunction(() => {
    const t = getComputedStyle(document.getElementById("canvas-wrapper")!).transform;
    return t === "none" || t === "matrix(1, 0, 0, 1, 0, 0)";
  });
}

test("with a device-pixel ratio of 2 the A4 page holds 1588 × 2246 device pixels and draws sharp lines", async () => {
  const hiDpi = await openApp({ deviceScaleFactor: 2 });
  try {
    const surface = await hiDpi.page.evaluate(() => {
      const canvas = document.getElementById("bg-canvas") as HTMLCanvasElement;
      const ctx = canvas.getContext("2d")!;
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, 794, 1123);
      // A one-page-pixel black line at page x = 10 must cover device columns 20 and 21 exactly.
      ctx.fillStyle = "#000";
      ctx.fillRect(10, 0, 1, 1123);
      const row = ctx.getImageData(18, 100, 6, 1).data;
      const reds = [0, 1, 2, 3, 4, 5].map((i) => row[i * 4]);
      return {
        width: canvas.width,
        height: canvas.height,
        shownW: canvas.offsetWidth,
        shownH: canvas.offsetHeight,
        reds,
      };
    });
    assert.deepEqual(
      {
        width: surface.width,
        height: surface.height,
        shownW: surface.shownW,
        shownH: surface.shownH,
      },
      { width: 1588, height: 2246, shownW: 794, shownH: 1123 },
    );
    assert.deepEqual(surface.reds, [255, 255, 0, 0, 255, 255]);
  } finally {
    await hiDpi.close();
  }
});

test("each label type draws its first-sheet content with its look", async () => {
  await load(app, [
    label("num", 1, { from: 7, digits: 4, prefix: "N-", color: "#ff0000", fontSize: 30 }),
    label("text", 2, { varData: "\n\n  ABC\nDEF" }),
    label("text", 3, { varData: " \n" }),
    label("statictext", 4, { staticText: "" }),
    label("image", 5, { imgSrc: "" }),
    label("barcode", 6, { bcMode: "template", prefix: "P", from: 12 }),
    label("qr", 7, { varData: "{N}-{N}" }),
    label("text", 8, { varData: "ABC" }),
  ]);
  const seen = await app.page.evaluate(() => {
    const el = (id: number) => document.getElementById("lbl-" + id)!;
    /** The line of text a label's drawing shows. */
    const drawn = (id: number) => el(id).querySelector<HTMLElement>(".art-line");
    const num = getComputedStyle(drawn(1)!);
    return {
      ids: [...document.querySelectorAll("#canvas-wrapper .label-tag")].map((e) => e.id),
      numText: drawn(1)!.textContent,
      numColor: num.color,
      numSize: num.fontSize,
      numLine: num.lineHeight,
      numHeight: drawn(1)!.getBoundingClientRect().height,
      numWeight: num.fontWeight,
      textText: drawn(2)!.textContent,
      spacedWidth: drawn(2)!.getBoundingClientRect().width,
      plainWidth: drawn(8)!.getBoundingClientRect().width,
      emptyText: drawn(3)!.textContent,
      emptyStatic: drawn(4)!.textContent,
      imagePlaceholder: el(5).querySelector(".image-empty")?.textContent,
      imageBorder: getComputedStyle(el(5).querySelector(".image-empty")!).borderTopStyle,
      barcodeSvg: !!el(6).querySelector("svg path"),
      barcodeText: el(6).querySelector("svg text")?.textContent,
      barcodeGround: el(6).querySelector("svg path")?.getAttribute("fill"),
      qrSide: el(7).querySelector("svg path")
        ? el(7).querySelector("svg")!.getBoundingClientRect().width
        : null,
    };
  });
  assert.deepEqual(seen.ids, [
    "lbl-1",
    "lbl-2",
    "lbl-3",
    "lbl-4",
    "lbl-5",
    "lbl-6",
    "lbl-7",
    "lbl-8",
  ]);
  assert.equal(seen.numText, "N-0007");
  assert.equal(seen.numColor, "rgb(255, 0, 0)");
  assert.equal(seen.numSize, "30px");
  assert.equal(seen.numLine, "30px");
  assert.equal(seen.numHeight, 30, "a line is as high as its font size");
  assert.equal(seen.numWeight, "700");
  // The first non-blank line, its two leading spaces kept and shown.
  assert.equal(seen.textText, "  ABC");
  assert.ok(seen.spacedWidth > seen.plainWidth + 5, "the leading spaces take room on screen");
  assert.equal(seen.emptyText, "(texto variable)");
  assert.equal(seen.emptyStatic, "(texto fijo)");
  assert.equal(seen.imagePlaceholder, "🖼 Cargar imagendesde propiedades");
  assert.equal(seen.imageBorder, "dashed");
  assert.ok(seen.barcodeSvg);
  assert.equal(seen.barcodeText, "P012");
  assert.equal(seen.barcodeGround, "#ffffff");
  assert.equal(seen.qrSide, 80);
});

test("labels that show the same code each show it; changing one label redraws only its own", async () => {
  await load(app, [
    label("qr", 1, { varData: "mismo" }),
    label("qr", 2, { varData: "mismo", x: 200 }),
    label("barcode", 3, { bcMode: "static", bcStatic: "ABC", y: 300 }),
    label("barcode", 4, { bcMode: "static", bcStatic: "ABC", y: 400 }),
    label("barcode", 5, { bcMode: "static", bcStatic: "ABC", y: 500, bcHeight: 80 }),
    label("qr", 6, { varData: "x".repeat(3000), y: 600 }),
    label("qr", 7, { varData: "x".repeat(3000), y: 700 }),
  ]);
  const drawing = (id: number) =>
    app.page.evaluate((id) => {
      const el = document.getElementById(`lbl-${id}`)!;
      const art = el.querySelector(".label-art");
      return {
        markup: art ? art.outerHTML : el.innerHTML,
        height: el.getBoundingClientRect().height,
      };
    }, id);
  const [qr1, qr2, bar3, bar4, bar5, err6, err7] = await Promise.all(
    [1, 2, 3, 4, 5, 6, 7].map(drawing),
  );
  assert.match(qr1.markup, /^<svg[^>]*>.*<path/);
  assert.doesNotMatch(bar3.markup, /<text[^>]*>Error/);
  assert.equal(qr2.markup, qr1.markup, "the second label's drawing does not take the first one's");
  assert.match(bar3.markup, /<text[^>]*>ABC<\/text>/);
  assert.equal(bar4.markup, bar3.markup);
  assert.ok(bar5.height > bar3.height + 30, "a taller barcode of the same text is drawn taller");
  assert.deepEqual(
    [err6.markup, err7.markup].map((m) => m.includes("QR error")),
    [true, true],
  );

  await app.page.evaluate(() => {
    const w = window as unknown as Record<string, (...a: unknown[]) => unknown>;
    w.setLabelField(2, "varData", "otro");
    w.setLabelField(4, "bcStatic", "XYZ");
  });
  const [qr1After, qr2After, bar3After, bar4After] = await Promise.all([1, 2, 3, 4].map(drawing));
  assert.equal(qr1After.markup, qr1.markup, "the unchanged label keeps its code");
  assert.notEqual(qr2After.markup, qr1.markup, "the changed label shows its new code");
  assert.equal(bar3After.markup, bar3.markup);
  assert.match(bar4After.markup, /<text[^>]*>XYZ<\/text>/);

  // Changed back, it shows the same code as its neighbour again.
  await app.page.evaluate(() => {
    (window as unknown as Record<string, (...a: unknown[]) => unknown>).setLabelField(
      2,
      "varData",
      "mismo",
    );
  });
  assert.equal((await drawing(2)).markup, qr1.markup);
});

test("a barcode the symbology refuses shows Error: and the renderer's reason in its frame", async () => {
  await load(app, [
    label("barcode", 1, { bcType: "EAN13", bcMode: "static", bcStatic: "ABC123" }),
    label("qr", 2, { varData: "x".repeat(3000) }),
    label("barcode", 3, { bcType: "NOPE" }),
  ]);
  const seen = await app.page.evaluate(() => {
    const error = (id: number) => {
      const e = document.querySelector("#lbl-" + id + " .symbol-error") as HTMLElement | null;
      return (
        e && {
          text: e.textContent,
          color: getComputedStyle(e).color,
          size: getComputedStyle(e).fontSize,
        }
      );
    };
    return {
      ean: error(1),
      qr: error(2),
      unknown: error(3),
      bars: !!document.querySelector("#lbl-1 svg"),
    };
  });
  assert.deepEqual(seen.ean, {
    text: 'Error: "ABC123" is not a valid input for EAN13',
    color: "rgb(255, 0, 0)",
    size: "11px",
  });
  assert.equal(seen.bars, false);
  assert.equal(seen.qr?.text, "QR error");
  assert.match(seen.unknown?.text ?? "", /^Error: /);
});

test("a rotated label turns clockwise about its top-left corner, its handle with it", async () => {
  await resetZoom(app);
  await load(app, [label("statictext", 1, { x: 300, y: 200, rotation: 90, boxW: 4, boxH: 2 })]);
  await app.page.evaluate(() => {
    (window as unknown as { selectLabel(id: number): void }).selectLabel(1);
  });
  // Selecting shows the handles once the current event has been handled.
  await app.page.waitForFunction(
    () => document.querySelector<HTMLElement>("#lbl-1 .resize-handle")?.style.display === "",
  );
  // The box is the drawing's: the frame lies a few pixels around it.
  const box = await boxOf(app, "#lbl-1 .art-clip");
  const handle = await boxOf(app, "#lbl-1 .resize-handle");
  const cm = (794 / 210) * 10;
  // Turned 90° clockwise about (300, 200): the box hangs below that corner and left of it.
  assert.ok(Math.abs(box.right - 300) < 2, `right edge ${box.right}`);
  assert.ok(Math.abs(box.top - 200) < 2, `top edge ${box.top}`);
  assert.ok(Math.abs(box.width - 2 * cm) < 3, `width ${box.width}`);
  assert.ok(Math.abs(box.height - 4 * cm) < 3, `height ${box.height}`);
  // The bottom-right handle now sits at the bottom-left of the turned box.
  assert.ok(handle.width > 0, "the handle shows while the label is selected");
  assert.ok(handle.left < box.left + 2 && handle.bottom > box.bottom - 2, JSON.stringify(handle));
});

test("a label at x = −50 stays visible left of the page", async () => {
  await resetZoom(app);
  await load(app, [label("num", 1, { x: -50, y: 100, fontSize: 40 })]);
  const box = await boxOf(app, "#lbl-1 .art-line");
  assert.ok(Math.abs(box.left - -50) < 1, `left ${box.left}`);
  const hit = await app.page.evaluate(() => {
    const holder = document.getElementById("canvas-wrapper")!.getBoundingClientRect();
    const el = document.elementFromPoint(holder.left - 10, holder.top + 110);
    return el?.closest(".label-tag")?.id ?? el?.id ?? null;
  });
  assert.equal(hit, "lbl-1");
});

test("a fixed-text box with boxH 0 grows with its text; with boxH 1 it is 1 cm high and hides the rest", async () => {
  await resetZoom(app);
  const text = "uno\ndos\ntres\ncuatro\ncinco";
  await load(app, [
    label("statictext", 1, { boxH: 0, staticText: text, fontSize: 20 }),
    label("statictext", 2, { boxH: 1, staticText: text, fontSize: 20, x: 400 }),
    label("statictext", 3, {
      boxH: 0,
      boxW: 1,
      staticText: "PALABRAMUYLARGAQUENOCABE",
      fontSize: 20,
      x: 600,
    }),
  ]);
  const cm = (794 / 210) * 10;
  const grown = await boxOf(app, "#lbl-1 .art-clip");
  const fixed = await boxOf(app, "#lbl-2 .art-clip");
  const broken = await boxOf(app, "#lbl-3 .art-clip");
  const clip = await app.page.evaluate(() => {
    const lines = (id: number) =>
      [...document.querySelectorAll(`#lbl-${id} .art-line`)].map((t) => t.textContent);
    const box = document.querySelector<HTMLElement>("#lbl-2 .art-clip")!;
    return {
      grownLines: lines(1),
      fixedLines: lines(2),
      brokenLines: lines(3),
      cut: [box.style.width, box.style.height].map(parseFloat),
    };
  });
  assert.ok(grown.height >= 5 * 20, `five lines of 20 px, got ${grown.height}`);
  assert.ok(Math.abs(grown.width - 5 * cm) < 1, `default width 5 cm, got ${grown.width}`);
  assert.ok(Math.abs(fixed.height - cm) < 1, `one centimetre, got ${fixed.height}`);
  assert.deepEqual(clip.grownLines, ["uno", "dos", "tres", "cuatro", "cinco"]);
  // Lines that start inside the 1 cm box are drawn, cut at its edge; the rest are not.
  assert.deepEqual(clip.fixedLines, ["uno", "dos"]);
  assert.deepEqual(
    clip.cut.map((v) => Math.round(Number(v))),
    [Math.round(5 * cm), Math.round(cm)],
  );
  assert.ok(clip.brokenLines.length >= 2, "a long word is broken onto further lines");
  assert.equal(clip.brokenLines.join(""), "PALABRAMUYLARGAQUENOCABE");
  assert.ok(Math.abs(broken.width - cm) < 1, "a long word does not widen the box");
  assert.ok(broken.height > 40, "a long word is broken onto further lines");
});

test("updateLabelEl redraws one label and keeps it selected; renderLabels rebuilds them all", async () => {
  await load(app, [label("num", 1), label("image", 2), label("num", 3)]);
  const seen = await app.page.evaluate(() => {
    const w = window as unknown as Record<string, (...a: unknown[]) => unknown>;
    w.selectLabel(2);
    const other = document.getElementById("lbl-3");
    w.setLabelField(1, "from", 42);
    w.setLabelField(2, "boxW", 2);
    w.updateLabelEl(1);
    w.updateLabelEl(2);
    const image = document.getElementById("lbl-2")!;
    return {
      num: document.getElementById("lbl-1")!.textContent,
      otherKept: document.getElementById("lbl-3") === other,
      selected: image.classList.contains("selected"),
      handles: [...image.querySelectorAll<HTMLElement>(".resize-handle")].map(
        (h) => h.style.display,
      ),
      corners: [...image.querySelectorAll<HTMLElement>(".resize-handle")].map(
        (h) => h.dataset.corner,
      ),
      width: image.querySelector(".image-box")!.getBoundingClientRect().width,
    };
  });
  assert.equal(seen.num, "042");
  assert.ok(seen.otherKept, "an unchanged label keeps its element");
  assert.ok(seen.selected);
  assert.deepEqual(seen.corners, ["nw", "ne", "se", "sw"]);
  assert.deepEqual(seen.handles, ["", "", "", ""]);
  assert.ok(Math.abs(seen.width - (2 * 794) / 21) < 2, `2 cm wide, got ${seen.width}`);
});

test("label texts from a design are shown as text, never as markup", async () => {
  await load(app, [
    label("text", 1, { varData: '<img src=x onerror="window.__hit=1">' }),
    label("statictext", 2, { staticText: "<b>negrita</b>" }),
  ]);
  const seen = await app.page.evaluate(() => ({
    text: document.getElementById("lbl-1")!.textContent,
    injected: document.querySelectorAll("#canvas-wrapper img, #canvas-wrapper b").length,
  }));
  assert.equal(seen.text, '<img src=x onerror="window.__hit=1">');
  assert.equal(seen.injected, 0);
});

test("next series adds a selected copy that carries on the series, and undo takes it back", async () => {
  await load(app, [
    label("num", 1, { name: "Número 1 (copia)", from: 1, to: 100, x: 55, y: 54, prefix: "A-" }),
    label("qr", 2, { from: 100, to: 1, increment: -1, x: 55, y: 54 }),
  ]);
  const seen = await app.page.evaluate(async () => {
    const w = window as unknown as Record<string, (...a: unknown[]) => unknown>;
    const records = () => (w.getProjectData() as { labels: Record<string, unknown>[] }).labels;
    w.nextSerie(1);
    w.nextSerie(2);
    w.nextSerie(99);
    // The page shows the changes of a task when it is next drawn.
    await new Promise((r) => requestAnimationFrame(r));
    const afterAction = records().map((l) => [l.id, l.name, l.from, l.to, l.x, l.y, l.prefix]);
    const info = document.getElementById("st-info")!.textContent;
    const copy = document.getElementById("lbl-3");
    const state = {
      afterAction,
      info,
      copyText: copy?.textContent,
      copySelected: document.getElementById("lbl-4")?.classList.contains("selected"),
    };
    w.undo();
    return { ...state, afterUndo: records().map((l) => l.id) };
  });
  assert.deepEqual(seen.afterAction, [
    [1, "Número 1 (copia)", 1, 100, 55, 54, "A-"],
    [2, "QR 2", 100, 1, 55, 54, ""],
    [3, "Número 3 (101–200)", 101, 200, 75, 74, "A-"],
    [4, "QR 4 (0–-99)", 0, -99, 75, 74, ""],
  ]);
  assert.equal(seen.info, "Nueva serie: 0 → -99");
  assert.equal(seen.copyText, "A-101");
  assert.ok(seen.copySelected, "the newest copy is selected");
  assert.deepEqual(seen.afterUndo, [1, 2, 3]);
});

test("an image label fits and mirrors its picture in its box; an outside address is never fetched", async () => {
  const picture = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 20;
    c.height = 10;
    c.getContext("2d")!.fillRect(0, 0, 10, 10);
    return c.toDataURL("image/png");
  });
  await load(app, [
    label("image", 1, { imgSrc: picture, imgFit: "cover", imgFlipH: true }),
    label("image", 2, { imgSrc: picture, imgFit: "fill", imgFlipV: true, boxW: 2, boxH: 1 }),
    label("image", 3, { imgSrc: "http://tracker.example/pixel.png" }),
  ]);
  // Pictures are drawn once decoded, when their size is known.
  await app.page.waitForFunction(
    () => document.querySelectorAll("#canvas-wrapper .label-art image").length === 2,
  );
  const seen = await app.page.evaluate(() => {
    const image = (id: number) => document.querySelector(`#lbl-${id} .label-art image`)!;
    const attrs = (id: number) =>
      ["x", "y", "width", "height"].map((a) => Number(image(id).getAttribute(a)));
    return {
      cover: attrs(1),
      fill: attrs(2),
      flips: [1, 2].map((id) => image(id).parentElement!.getAttribute("transform")),
      box2: [
        parseFloat(document.querySelector("#lbl-2 svg.label-art")!.getAttribute("width")!),
        parseFloat(document.querySelector("#lbl-2 svg.label-art")!.getAttribute("height")!),
      ],
      outside:
        !document.querySelector("#lbl-3 image") && !!document.querySelector("#lbl-3 .image-empty"),
    };
  });
  const cm = (794 / 210) * 10;
  // A 20 × 10 picture covering a 4 × 3 cm box: scaled to the box's height, centred across it.
  const coverScale = (3 * cm) / 10;
  const near = (a: number[], b: number[]) => a.every((v, i) => Math.abs(v - b[i]) < 0.01);
  assert.ok(
    near(seen.cover, [(4 * cm - 20 * coverScale) / 2, 0, 20 * coverScale, 3 * cm]),
    JSON.stringify(seen.cover),
  );
  assert.ok(near(seen.fill, [0, 0, 2 * cm, cm]), JSON.stringify(seen.fill));
  assert.match(seen.flips[0] ?? "", /scale\(-1 1\)/);
  assert.match(seen.flips[1] ?? "", /scale\(1 -1\)/);
  assert.deepEqual(
    seen.box2.map((v) => Math.round(v)),
    [Math.round(2 * cm), Math.round(cm)],
  );
  assert.ok(seen.outside, "the outside address shows the placeholder");
  assert.deepEqual(
    app.outsideRequests.filter((u) => u.includes("tracker.example")),
    [],
  );
});

test("with a sheet repeat, the edited ticket lies exactly on its copies' grid", async () => {
  await resetZoom(app);
  const mm = 96 / 25.4;
  // Contents that are the same in every copy, so that each ticket's ink can be laid over another's.
  const labels = [
    label("num", 1, { x: 10 * mm, y: 8 * mm, from: 7, increment: 0, fontSize: 24 }),
    label("statictext", 2, { x: 10 * mm, y: 20 * mm, staticText: "RIFA", fontSize: 18, boxH: 0 }),
    label("barcode", 3, { x: 45 * mm, y: 5 * mm, bcMode: "static", bcStatic: "ABC", bcWidth: 1 }),
    label("qr", 4, { x: 80 * mm, y: 30 * mm, varData: "fijo", qrSize: 60 }),
    label("rect", 5, { x: 5 * mm, y: 40 * mm, boxW: 3, boxH: 1, strokeMm: 0.5 }),
  ];
  await app.page.evaluate(async (labels) => {
    const w = window as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
    await w.applyProjectData({
      v: 2,
      name: "Rifa",
      labels,
      canvasW: 794,
      canvasH: 1123,
      bgDataURL: null,
      repeat: {
        labelIds: null,
        ticketWMm: 105,
        ticketHMm: 59.4,
        columns: 2,
        rows: 5,
        offsetXMm: 0,
        offsetYMm: 0,
        gapXMm: 0,
        gapYMm: 0,
        order: "orden",
        sheets: 1,
        cropMarks: false,
      },
    });
  }, labels);
  await app.page.waitForFunction(
    () => document.querySelector<HTMLCanvasElement>("#repeat-copies")?.dataset.drawn !== undefined,
  );
  const page = await screenPage(app);
  const ticket = (col: number, row: number) => ({
    left: Math.ceil(col * 105 * mm) + 1,
    top: Math.ceil(row * 59.4 * mm) + 1,
    right: Math.floor((col + 1) * 105 * mm) - 1,
    bottom: Math.floor((row + 1) * 59.4 * mm) - 1,
  });
  const first = inkBox(page, dark, ticket(0, 0))!;
  for (const [col, row] of [
    [1, 0],
    [0, 1],
    [1, 1],
  ]) {
    const copy = inkBox(page, dark, ticket(col, row))!;
    const dx = col * 105 * mm;
    const dy = row * 59.4 * mm;
    for (const side of ["left", "right"] as const) {
      assert.ok(
        Math.abs(copy[side] - dx - first[side]) <= 1,
        `copy ${col},${row} ${side}: ${copy[side] - dx} vs the edited ticket's ${first[side]}`,
      );
    }
    for (const side of ["top", "bottom"] as const) {
      assert.ok(
        Math.abs(copy[side] - dy - first[side]) <= 1,
        `copy ${col},${row} ${side}: ${copy[side] - dy} vs the edited ticket's ${first[side]}`,
      );
    }
  }
});
