// The document on the main screen: page presets and resizing, and loading and writing project records.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp, shutdown } from "./harness.ts";

after(shutdown);

type Doc = {
  canvasW: number;
  canvasH: number;
  labels: { id: number; x: number; y: number }[];
  labelCounter: number;
  bgDataURL: string | null;
  bgImage: unknown;
  bgNaturalW: number;
  currentProjectName: string;
  pdfDoc: unknown;
  applyProjectData(p: unknown): Promise<void>;
  getProjectData(): Record<string, unknown>;
  resizeCanvas(): void;
};

const state = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as Doc;
    return {
      canvasW: w.canvasW,
      canvasH: w.canvasH,
      labelIds: w.labels.map((l) => l.id),
      labelCounter: w.labelCounter,
      bgDataURL: w.bgDataURL,
      hasBgImage: w.bgImage !== null,
      name: w.currentProjectName,
    };
  });

/** The colour of one page pixel on the page surface (page px, any device-pixel ratio). */
const pagePixel = (page: Page, x: number, y: number) =>
  page.evaluate(
    ([x, y]) => {
      const c = document.getElementById("bg-canvas") as HTMLCanvasElement;
      const k = c.width / parseFloat(c.style.width);
      return [...c.getContext("2d")!.getImageData(Math.floor(x * k), Math.floor(y * k), 1, 1).data];
    },
    [x, y],
  );

/** A small PNG data URL of one colour, made by the page itself. */
const pngOf = (page: Page, color: string) =>
  page.evaluate((color) => {
    const c = document.createElement("canvas");
    c.width = 4;
    c.height = 3;
    const ctx = c.getContext("2d")!;
    ctx.fillStyle = color;
    ctx.fillRect(0, 0, 4, 3);
    return c.toDataURL("image/png");
  }, color);

const label = (id: number, x: number, y: number) => ({
  id,
  type: "num",
  name: "Número " + id,
  x,
  y,
});

test("the 10×15 cm preset gives a 378 × 567 page; the fields keep what was typed", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.selectOption("#canvas-preset", "100x150");
    assert.equal(await page.inputValue("#canvas-w"), "100");
    assert.equal(await page.inputValue("#canvas-h"), "150");
    assert.deepEqual(
      await page.evaluate(() => {
        const c = document.getElementById("bg-canvas") as HTMLCanvasElement;
        return [c.width, c.height, (window as unknown as Doc).canvasW];
      }),
      [378, 567, 378],
    );

    // The custom entry changes nothing.
    await page.selectOption("#canvas-preset", "");
    assert.equal((await state(page)).canvasW, 378);

    // Whole millimetres apply; the field is not rewritten; an emptied field counts as A4.
    await page.fill("#canvas-w", "150.7");
    await page.fill("#canvas-h", "");
    await page.click('button[title="Aplicar nuevo tamaño"]');
    assert.deepEqual([(await state(page)).canvasW, (await state(page)).canvasH], [567, 1123]);
    assert.equal(await page.inputValue("#canvas-w"), "150.7");
    assert.deepEqual(await pagePixel(page, 560, 1100), [255, 255, 255, 255]);
  } finally {
    await app.close();
  }
});

test("the size list names the page's real size after every change, or Personalizado", async () => {
  const app = await openApp();
  const { page } = app;
  const named = () => page.inputValue("#canvas-preset");
  const record = (canvasW: number, canvasH: number) => ({
    v: 2,
    name: "P",
    labels: [],
    canvasW,
    canvasH,
    bgDataURL: null,
    ts: 1,
  });
  const typed = async (w: string, h: string) => {
    await page.fill("#canvas-w", w);
    await page.fill("#canvas-h", h);
    await page.click('button[title="Aplicar nuevo tamaño"]');
  };
  try {
    assert.equal(await named(), "210x297", "a new A4 page");
    await page.evaluate((r) => (window as unknown as Doc).applyProjectData(r), record(378, 567));
    assert.equal(await named(), "100x150", "a project of 10 × 15 cm");
    await page.evaluate((r) => (window as unknown as Doc).applyProjectData(r), record(794, 1123));
    assert.equal(await named(), "210x297", "a project of 210 × 297 mm");
    await typed("148", "210");
    assert.equal(await named(), "148x210", "a size typed that has a name");
    await typed("150", "210");
    assert.equal(await named(), "", "a size no preset has");
    await page.evaluate((r) => (window as unknown as Doc).applyProjectData(r), record(1123, 794));
    assert.equal(await named(), "297x210", "a landscape A4 project");
  } finally {
    await app.close();
  }
});

test("resizing keeps labels where they are and stretches the background over the new page", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const red = await pngOf(page, "#ff0000");
    await page.evaluate(
      ([red, lb]) =>
        (window as unknown as Doc).applyProjectData({
          labels: [lb],
          canvasW: 400,
          canvasH: 300,
          bgDataURL: red,
        }),
      [red, label(1, 55, 54)] as const,
    );
    await page.fill("#canvas-w", "210");
    await page.fill("#canvas-h", "297");
    await page.evaluate(() => (window as unknown as Doc).resizeCanvas());
    const s = await state(page);
    assert.deepEqual([s.canvasW, s.canvasH, s.labelIds], [794, 1123, [1]]);
    assert.deepEqual(await pagePixel(page, 790, 1120), [255, 0, 0, 255]);
    // The stored picture stays the one made before.
    assert.equal(s.bgDataURL, red);
    const pos = await page.evaluate(() => {
      const el = document.getElementById("lbl-1")!;
      return [el.style.left, el.style.top];
    });
    assert.deepEqual(pos, ["55px", "54px"]);
  } finally {
    await app.close();
  }
});

test("a record replaces the whole document and is written back unchanged", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const blue = await pngOf(page, "#0000ff");
    const record = {
      v: 2,
      name: "Rifa Club",
      labels: [
        { ...label(3, 190, 180), from: 5, extra: { kept: true } },
        { ...label(9, 10, 20), type: "statictext", staticText: "Hola" },
      ],
      canvasW: 378,
      canvasH: 567,
      bgDataURL: blue,
      ts: 1,
    };
    await page.evaluate((r) => (window as unknown as Doc).applyProjectData(r), record);
    assert.deepEqual(await state(page), {
      canvasW: 378,
      canvasH: 567,
      labelIds: [3, 9],
      labelCounter: 9,
      bgDataURL: blue,
      hasBgImage: true,
      name: "Rifa Club",
    });
    assert.equal(await page.inputValue("#canvas-w"), "100");
    assert.equal(await page.inputValue("#canvas-h"), "150");
    assert.equal(await page.textContent("#st-project-badge"), "📄 Rifa Club");
    assert.equal(await page.locator("#empty-state").isVisible(), false);
    assert.equal(await page.locator("#lbl-3").count(), 1);
    assert.deepEqual(await pagePixel(page, 200, 300), [0, 0, 255, 255]);

    const written = await page.evaluate(() => {
      const before = Date.now();
      const rec = (window as unknown as Doc).getProjectData();
      return { rec, text: JSON.stringify(rec), before, after: Date.now() };
    });
    assert.deepEqual(Object.keys(written.rec), [
      "v",
      "name",
      "labels",
      "canvasW",
      "canvasH",
      "bgDataURL",
      "ts",
    ]);
    assert.deepEqual({ ...written.rec, ts: 1 }, record);
    assert.ok(
      (written.rec.ts as number) >= written.before && (written.rec.ts as number) <= written.after,
    );
  } finally {
    await app.close();
  }
});

test("an older record's bgData shows as the background and is written as bgDataURL", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const green = await pngOf(page, "#00ff00");
    await page.evaluate(
      (g) => (window as unknown as Doc).applyProjectData({ name: "Viejo", labels: [], bgData: g }),
      green,
    );
    assert.deepEqual(await pagePixel(page, 400, 500), [0, 255, 0, 255]);
    const rec = await page.evaluate(() => (window as unknown as Doc).getProjectData());
    assert.equal(rec.bgDataURL, green);
    assert.equal("bgData" in rec, false);
    // A background without labels still shows the empty-state notice.
    assert.equal(await page.locator("#empty-state").isVisible(), true);
  } finally {
    await app.close();
  }
});

test("a record whose labels is not a list is refused and the open document stays usable", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const red = await pngOf(page, "#ff0000");
    await page.evaluate(
      ([red, lb]) =>
        (window as unknown as Doc).applyProjectData({
          name: "Bueno",
          labels: [lb],
          canvasW: 378,
          canvasH: 567,
          bgDataURL: red,
        }),
      [red, label(2, 70, 68)] as const,
    );
    const before = await state(page);
    const failure = await page.evaluate(() => {
      try {
        void (window as unknown as Doc).applyProjectData({
          name: "Malo",
          labels: "no",
          canvasW: 10,
        });
        return null;
      } catch (e) {
        return e instanceof Error ? e.message : String(e);
      }
    });
    assert.ok(failure && failure.length > 0, "the caller gets an error with a message");
    assert.deepEqual(await state(page), before);
    assert.equal(await page.textContent("#st-project-badge"), "📄 Bueno");
    assert.equal(await page.inputValue("#canvas-w"), "100");
    assert.equal(await page.locator("#lbl-2").count(), 1);
    assert.deepEqual(await pagePixel(page, 10, 10), [255, 0, 0, 255]);

    // Still usable: a good record loads afterwards.
    await page.evaluate(() => (window as unknown as Doc).applyProjectData({ v: 2 }));
    const s = await state(page);
    assert.deepEqual(
      [s.canvasW, s.canvasH, s.labelIds, s.name, s.bgDataURL],
      [794, 1123, [], "Sin título", null],
    );
  } finally {
    await app.close();
  }
});

test("a record holding only v empties the document, its history and the PDF page bar", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.evaluate(() => {
      // As if a PDF page were the background and there were something to undo.
      const w = window as unknown as Record<string, unknown>;
      w.pdfDoc = {
        numPages: 3,
        getPage: async () => null,
        destroy: () => (w.__pdfReleased = true),
      };
      document.getElementById("pdf-nav")!.hidden = false;
      (document.getElementById("btn-undo") as HTMLButtonElement).disabled = false;
      (document.getElementById("empty-state") as HTMLElement).hidden = true;
    });
    await page.evaluate(() => (window as unknown as Doc).applyProjectData({ v: 2 }));
    assert.equal(await page.locator("#pdf-nav").isVisible(), false);
    assert.equal(await page.locator("#btn-undo").isDisabled(), true);
    assert.equal(await page.locator("#btn-redo").isDisabled(), true);
    assert.equal(await page.locator("#empty-state").isVisible(), true);
    assert.equal(await page.textContent("#st-project-badge"), "📄 Sin título");
    assert.deepEqual(
      await page.evaluate(() => {
        const w = window as unknown as Doc & { undoStack: unknown[]; pdfDoc: unknown };
        return [
          w.undoStack.length,
          w.pdfDoc,
          w.labelCounter,
          (w as unknown as Record<string, unknown>).__pdfReleased,
        ];
      }),
      [0, null, 0, true],
    );
    assert.deepEqual(await pagePixel(page, 700, 1000), [255, 255, 255, 255]);
  } finally {
    await app.close();
  }
});

test("a background that cannot be decoded, or that lies outside the record, leaves the page white with the labels drawn", async () => {
  const sources = ["data:image/png;base64,AAAAAAAA", "http://pictures.example.test/fondo.png"];
  for (const source of sources) {
    const app = await openApp();
    const { page } = app;
    try {
      await page.evaluate(
        ([b, lb]) => (window as unknown as Doc).applyProjectData({ labels: [lb], bgDataURL: b }),
        [source, label(1, 55, 54)] as const,
      );
      const s = await state(page);
      assert.equal(s.hasBgImage, false, source);
      assert.deepEqual(await pagePixel(page, 100, 100), [255, 255, 255, 255], source);
      assert.equal(await page.locator("#lbl-1").count(), 1, source);
      assert.notEqual(await page.textContent("#st-info"), "Velumo listo", source);
      assert.deepEqual(app.outsideRequests, [], source);
    } finally {
      await app.close();
    }
  }
});

test("a background still decoding when another record arrives is not drawn over it", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const red = await pngOf(page, "#ff0000");
    await page.evaluate((red) => {
      const w = window as unknown as Doc;
      const first = w.applyProjectData({ labels: [], bgDataURL: red });
      void w.applyProjectData({ name: "Segundo", labels: [] });
      return first;
    }, red);
    const s = await state(page);
    assert.deepEqual([s.name, s.bgDataURL, s.hasBgImage], ["Segundo", null, false]);
    assert.deepEqual(await pagePixel(page, 10, 10), [255, 255, 255, 255]);
  } finally {
    await app.close();
  }
});
