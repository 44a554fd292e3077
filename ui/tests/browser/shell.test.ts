// The main screen at start, its zoom, pointer readout and loading overlay, in the built designer.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp, shutdown } from "./harness.ts";

after(shutdown);

test("the main document loads from the store and contacts nothing outside", async () => {
  const app = await openApp();
  try {
    assert.equal(await app.page.title(), "Velumo Desktop");
    assert.equal(await app.page.evaluate(() => typeof window.velumoHost?.invoke), "function");
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});

const text = (page: Page, id: string) => page.locator("#" + id).textContent();
const value = (page: Page, id: string) => page.locator("#" + id).inputValue();
const wrapperTransform = (page: Page) =>
  page.evaluate(() => document.getElementById("canvas-wrapper")!.style.transform);

test("a fresh start shows an empty A4 page at 100 % with the start texts", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const surface = await page.evaluate(() => {
      const c = document.getElementById("bg-canvas") as HTMLCanvasElement;
      const r = c.getBoundingClientRect();
      const px = c.getContext("2d")!.getImageData(10, 10, 1, 1).data;
      return { w: c.width, h: c.height, cssW: r.width, cssH: r.height, px: [...px] };
    });
    assert.deepEqual(surface, { w: 794, h: 1123, cssW: 794, cssH: 1123, px: [255, 255, 255, 255] });
    assert.equal(await value(page, "canvas-w"), "210");
    assert.equal(await value(page, "canvas-h"), "297");
    assert.equal(await value(page, "zoom-display"), "100");
    assert.equal(await text(page, "st-info"), "Velumo listo");
    assert.equal(await text(page, "st-pos"), "X: — Y: —");
    assert.equal(await text(page, "st-sel"), "Sin selección");
    assert.equal(await text(page, "st-save"), "—");
    assert.equal(await text(page, "st-project-badge"), "📄 Sin título");
    assert.equal(await text(page, "label-count"), "0");
    assert.equal(await page.locator("#empty-state").isVisible(), true);
    assert.equal(await page.locator("#loading").isVisible(), false);
    assert.equal(await page.locator("#pdf-nav").isVisible(), false);
    assert.equal(await page.locator("#btn-undo").isDisabled(), true);
    assert.equal(await page.locator("#btn-redo").isDisabled(), true);
    // The size list names the start page's size: A4.
    assert.equal(await page.locator("#canvas-preset").inputValue(), "210x297");
    assert.deepEqual(
      await page.evaluate(() => ({
        w: (window as unknown as { canvasW: number }).canvasW,
        h: (window as unknown as { canvasH: number }).canvasH,
        zoom: (window as unknown as { canvasZoom: number }).canvasZoom,
      })),
      { w: 794, h: 1123, zoom: 1 },
    );

    await page.click('button[title="Número secuencial"]');
    assert.equal(await page.locator("#empty-state").isVisible(), false);
  } finally {
    await app.close();
  }
});

test("the interface faces come from the store, with nothing fetched outside", async () => {
  const app = await openApp();
  try {
    const loaded = await app.page.evaluate(async () => {
      const sans = await document.fonts.load('12px "DM Sans"', "Añadí");
      const mono = await document.fonts.load('12px "DM Mono"', "0123");
      return [sans.length > 0, mono.length > 0, document.fonts.check('12px "DM Mono"')];
    });
    assert.deepEqual(loaded, [true, true, true]);
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});

test("zoom buttons step by 10 % and stop at the limits", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const plus = page.locator('button[title="Acercar (Ctrl + +)"]');
    const minus = page.locator('button[title="Alejar (Ctrl + -)"]');
    for (let i = 0; i < 10; i++) await plus.click();
    assert.equal(await value(page, "zoom-display"), "200");
    assert.equal(await wrapperTransform(page), "scale(2)");

    await page.evaluate(() => (window as unknown as { setZoom(z: number): void }).setZoom(0.2));
    await minus.click();
    assert.equal(await value(page, "zoom-display"), "20");
    assert.equal(await wrapperTransform(page), "scale(0.2)");

    await page.evaluate(() => (window as unknown as { setZoom(z: number): void }).setZoom(3.95));
    await plus.click();
    assert.equal(await value(page, "zoom-display"), "400");
    // The document does not change with the view.
    assert.equal(
      await page.evaluate(() => (window as unknown as { canvasW: number }).canvasW),
      794,
    );
  } finally {
    await app.close();
  }
});

test("the zoom field applies whole per cents within the limits on Enter and on change", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const field = page.locator("#zoom-display");
    const cases: [string, "Enter" | "change", string, string][] = [
      ["1000", "Enter", "400", "scale(4)"],
      ["55.9", "change", "55", "scale(0.55)"],
      ["150", "Enter", "150", "scale(1.5)"],
      ["5", "Enter", "20", "scale(0.2)"],
      ["130", "change", "130", "scale(1.3)"],
      // An emptied field goes back to the zoom in force.
      ["", "Enter", "130", "scale(1.3)"],
      ["", "change", "130", "scale(1.3)"],
    ];
    for (const [entry, how, shown, transform] of cases) {
      await field.fill(entry);
      if (how === "Enter") await field.press("Enter");
      else await field.dispatchEvent("change");
      assert.equal(await field.inputValue(), shown, `${JSON.stringify(entry)} + ${how}`);
      assert.equal(await wrapperTransform(page), transform, `${JSON.stringify(entry)} + ${how}`);
    }
  } finally {
    await app.close();
  }
});

/** Records whether the last wheel event reaching the window was consumed. */
async function watchWheel(page: Page) {
  await page.evaluate(() => {
    window.addEventListener("wheel", (e) => {
      (window as unknown as { __wheelConsumed: boolean }).__wheelConsumed = e.defaultPrevented;
    });
  });
  return () =>
    page.evaluate(() => (window as unknown as { __wheelConsumed: boolean }).__wheelConsumed);
}

async function ctrlWheelAt(page: Page, selector: string, deltaY: number) {
  const box = (await page.locator(selector).boundingBox())!;
  await page.mouse.move(box.x + Math.min(50, box.width / 2), box.y + box.height / 2);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, deltaY);
  await page.keyboard.up("Control");
  // Wheel events are delivered asynchronously; wait until the page has seen this one.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))));
}

test("Ctrl+wheel zooms over the work area only and is consumed everywhere", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const consumed = await watchWheel(page);
    await ctrlWheelAt(page, "#sidebar", -100);
    assert.equal(await value(page, "zoom-display"), "100");
    assert.equal(await consumed(), true);

    await ctrlWheelAt(page, "#toolbar-top", -100);
    assert.equal(await value(page, "zoom-display"), "100");
    assert.equal(await consumed(), true);

    await ctrlWheelAt(page, "#canvas-area", -100);
    assert.equal(await value(page, "zoom-display"), "110");
    await ctrlWheelAt(page, "#canvas-area", 100);
    await ctrlWheelAt(page, "#canvas-area", 100);
    assert.equal(await value(page, "zoom-display"), "90");
    assert.equal(await consumed(), true);

    // Without Ctrl the wheel scrolls as usual and is left alone.
    const box = (await page.locator("#canvas-area").boundingBox())!;
    await page.mouse.move(box.x + 50, box.y + 50);
    await page.mouse.wheel(0, 100);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))));
    assert.equal(await consumed(), false);
    assert.equal(await value(page, "zoom-display"), "90");
  } finally {
    await app.close();
  }
});

test("Ctrl with = + - 0 zooms wherever the focus is, even while typing in a field", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const width = page.locator("#canvas-w");
    await width.focus();
    const steps: [string, string][] = [
      ["Control+=", "110"],
      ["Control+Shift+=", "120"],
      ["Control+-", "110"],
      ["Control+0", "100"],
    ];
    for (const [keys, shown] of steps) {
      await page.keyboard.press(keys);
      assert.equal(await value(page, "zoom-display"), shown, keys);
    }
    await page.evaluate(() => (window as unknown as { setZoom(z: number): void }).setZoom(2.5));
    await width.press("Control+0");
    assert.equal(await value(page, "zoom-display"), "100");
    // The keys were consumed: nothing was typed into the focused field.
    assert.equal(await width.inputValue(), "210");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "canvas-w");
  } finally {
    await app.close();
  }
});

/** Reads "X: x  Y: y" (two spaces before Y) into numbers. */
async function readout(page: Page): Promise<[number, number]> {
  const shown = (await text(page, "st-pos")) ?? "";
  const m = /^X: (-?\d+) {2}Y: (-?\d+)$/.exec(shown);
  assert.ok(m, `readout ${JSON.stringify(shown)}`);
  return [Number(m[1]), Number(m[2])];
}

/** Pointer positions are whole device pixels while the page may sit at a fraction: allow 1 px. */
function near(actual: [number, number], expected: [number, number]) {
  assert.ok(
    Math.abs(actual[0] - expected[0]) <= 1 && Math.abs(actual[1] - expected[1]) <= 1,
    `${actual} vs ${expected}`,
  );
}

test("the pointer readout gives screen pixels from the page's top-left corner", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const page0 = (await page.locator("#bg-canvas").boundingBox())!;
    await page.mouse.move(page0.x + 30, page0.y + 45);
    near(await readout(page), [30, 45]);
    await page.mouse.move(page0.x - 12, page0.y - 7);
    near(await readout(page), [-12, -7]);

    // At 200 % the readout stays in screen pixels.
    await page.evaluate(() => (window as unknown as { setZoom(z: number): void }).setZoom(2));
    await page.waitForFunction(() => {
      const r = document.getElementById("bg-canvas")!.getBoundingClientRect();
      return Math.round(r.width) === 1588;
    });
    const page2 = (await page.locator("#bg-canvas").boundingBox())!;
    await page.mouse.move(page2.x + 300, page2.y + 260);
    near(await readout(page), [300, 260]);
  } finally {
    await app.close();
  }
});

test("one hideLoading hides the overlay after any number of showLoading", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    type W = { showLoading(m?: string): void; hideLoading(): void };
    await page.evaluate(() => (window as unknown as W).showLoading("Cargando PDF…"));
    assert.equal(await page.locator("#loading").isVisible(), true);
    assert.equal(await text(page, "loading-msg"), "Cargando PDF…");
    await page.evaluate(() => (window as unknown as W).showLoading(""));
    assert.equal(await text(page, "loading-msg"), "Procesando…");
    await page.evaluate(() => (window as unknown as W).hideLoading());
    assert.equal(await page.locator("#loading").isVisible(), false);

    // While shown it covers the window and takes the clicks.
    await page.evaluate(() => (window as unknown as W).showLoading("Procesando…"));
    const hit = await page.evaluate(
      () => document.elementFromPoint(640, 400)?.closest("#loading")?.id,
    );
    assert.equal(hit, "loading");
  } finally {
    await app.close();
  }
});

test("typing in the project-name field renames the project; the badge waits for a save", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.evaluate(() => {
      // The field lives in the projects manager; put one on the page if that dialog is not there.
      if (document.getElementById("project-name-input")) {
        (window as unknown as { openProjectsModal(): void }).openProjectsModal();
        return;
      }
      const input = document.createElement("input");
      input.id = "project-name-input";
      document.body.appendChild(input);
    });
    const name = () =>
      page.evaluate(() => (window as unknown as { currentProjectName: string }).currentProjectName);
    const field = page.locator("#project-name-input");
    await field.fill("Rifa");
    assert.equal(await name(), "Rifa");
    await field.fill("");
    assert.equal(await name(), "Sin título");
    await field.fill("Rifa 2");
    assert.equal(await name(), "Rifa 2");
    assert.equal(await text(page, "st-project-badge"), "📄 Sin título");
  } finally {
    await app.close();
  }
});

test("the empty-page hint lies on the page at every window size and zoom", async () => {
  const sizes: [number, number, number][] = [
    [1280, 800, 1],
    [1920, 1080, 1],
    [2560, 1440, 1],
    [1920, 1080, 0.4],
  ];
  for (const [width, height, zoom] of sizes) {
    const app = await openApp({ viewport: { width, height } });
    try {
      await app.page.evaluate(
        (z) => (window as unknown as { setZoom(z: number): void }).setZoom(z),
        zoom,
      );
      // The zoom eases in over a few frames.
      await app.page.waitForTimeout(300);
      const where = await app.page.evaluate(() => {
        const box = (id: string) => document.getElementById(id)!.getBoundingClientRect();
        const page = box("canvas-wrapper");
        const area = box("canvas-area");
        // Every line of the hint, as drawn.
        const lines = [...document.querySelectorAll("#empty-state > div")].map((d) => {
          const range = document.createRange();
          range.selectNodeContents(d);
          return range.getBoundingClientRect();
        });
        const visible = {
          left: Math.max(page.left, area.left),
          top: Math.max(page.top, area.top),
          right: Math.min(page.right, area.right),
          bottom: Math.min(page.bottom, area.bottom),
        };
        return lines.map(
          (r) =>
            r.left >= visible.left &&
            r.right <= visible.right &&
            r.top >= visible.top &&
            r.bottom <= visible.bottom,
        );
      });
      assert.deepEqual(where, [true, true, true], `${width} × ${height} at ${zoom * 100} %`);
    } finally {
      await app.close();
    }
  }
});
