// Editing the page with the pointer and the keyboard: checkpoints, duplicates, resizing, keys and zoom.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp, shutdown, type App } from "./harness.ts";

after(shutdown);

type StoredLabel = Record<string, unknown> & { id: number; name: string; x: number; y: number };

/** Opens the designer, runs `body` and closes it whatever happens. */
async function withApp(body: (page: Page, app: App) => Promise<void>): Promise<void> {
  const app = await openApp();
  try {
    await body(app.page, app);
  } finally {
    await app.close();
  }
}

const ADD_BUTTONS: Record<string, string> = {
  num: "＋ Número",
  barcode: "＋ C. Barras",
  qr: "＋ QR",
  text: "＋ Texto Var.",
  statictext: "＋ Texto Fijo",
  image: "＋ Imagen",
};

async function add(page: Page, type: keyof typeof ADD_BUTTONS): Promise<void> {
  await page.locator("#toolbar-tools button", { hasText: ADD_BUTTONS[type] }).click();
}

async function labels(page: Page): Promise<StoredLabel[]> {
  return page.evaluate(
    () =>
      (window as unknown as { getProjectData(): { labels: StoredLabel[] } }).getProjectData()
        .labels,
  );
}

async function labelById(page: Page, id: number): Promise<StoredLabel> {
  const found = (await labels(page)).find((lb) => lb.id === id);
  assert.ok(found, "no label " + id);
  return found;
}

const text = (page: Page, id: string) => page.locator("#" + id).textContent();

async function box(page: Page, selector: string) {
  const b = await page.locator(selector).boundingBox();
  assert.ok(b, "not shown: " + selector);
  return b;
}

/** Presses at (x, y), moves by (dx, dy) in a few steps and releases, holding `modifier` during the move. */
async function drag(page: Page, x: number, y: number, dx: number, dy: number, modifier?: string) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (modifier) await page.keyboard.down(modifier);
  for (let i = 1; i <= 4; i++) await page.mouse.move(x + (dx * i) / 4, y + (dy * i) / 4);
  await page.mouse.up();
  if (modifier) await page.keyboard.up(modifier);
}

/** Presses on the middle of a label element and drags it by (dx, dy) screen px. */
async function dragLabel(page: Page, id: number, dx: number, dy: number) {
  const b = await box(page, "#lbl-" + id);
  await drag(page, b.x + b.width / 2, b.y + b.height / 2, dx, dy);
}

const near = (actual: number, expected: number, what: string, tolerance = 0.03) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} ≠ ${expected}`);

/** The centimetre scale of the start page: 794 px over 210 mm. */
const PX_PER_CM = (794 / 210) * 10;

test("add, drag, then undo twice and redo twice, with the status texts", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    assert.equal(await page.locator("#empty-state").isVisible(), false);
    const added = await labelById(page, 1);
    assert.deepEqual([added.x, added.y], [55, 54]);
    await dragLabel(page, 1, 100, 40);
    const dropped = await labelById(page, 1);
    assert.deepEqual([dropped.x, dropped.y], [155, 94]);
    assert.equal(await text(page, "st-pos"), "X: 155  Y: 94");

    // Each action is one step: the first undo takes back the drag, the second the addition.
    await page.keyboard.press("Control+z");
    assert.equal(await text(page, "st-info"), "Deshecho (1 paso más)");
    const afterFirst = await labelById(page, 1);
    assert.deepEqual([afterFirst.x, afterFirst.y], [55, 54]);

    await page.keyboard.press("Control+z");
    assert.equal(await text(page, "st-info"), "Deshecho (0 pasos más)");
    assert.equal((await labels(page)).length, 0);
    assert.equal(await page.locator("#lbl-1").count(), 0);
    assert.equal(await page.locator("#empty-state").isVisible(), true);
    assert.equal(await page.locator("#btn-undo").isDisabled(), true);
    assert.equal(await text(page, "st-sel"), "Sin selección");

    await page.keyboard.press("Control+y");
    assert.equal(await text(page, "st-info"), "Rehecho (1 paso más)");
    const back = await labelById(page, 1);
    assert.deepEqual([back.x, back.y], [55, 54]);
    // The drawing's corner: the frame lies around it.
    const el = await box(page, "#lbl-1 .art-line");
    const page0 = await box(page, "#bg-canvas");
    near(el.x - page0.x, 55, "element left", 0.5);
    assert.equal(await text(page, "st-sel"), "Sin selección");

    await page.keyboard.press("Control+Shift+Z");
    assert.equal(await text(page, "st-info"), "Rehecho (0 pasos más)");
    const still = await labelById(page, 1);
    assert.deepEqual([still.x, still.y], [155, 94]);
    assert.equal(await page.locator("#btn-redo").isDisabled(), true);
    assert.equal(await page.locator("#btn-undo").isDisabled(), false);
  });
});

test("51 additions keep 50 checkpoints; undoing them all leaves the first label", async () => {
  await withApp(async (page) => {
    for (let i = 0; i < 51; i++) await add(page, "num");
    assert.equal(await text(page, "label-count"), "51");
    let undos = 0;
    while (!(await page.locator("#btn-undo").isDisabled())) {
      await page.locator("#btn-undo").click();
      undos++;
      assert.ok(undos <= 51, "the undo button never turned off");
    }
    assert.equal(undos, 50);
    assert.equal(await text(page, "st-info"), "Deshecho (0 pasos más)");
    assert.deepEqual(
      (await labels(page)).map((lb) => lb.name),
      ["Número 1"],
    );
    assert.deepEqual(await page.locator("#label-list .label-row-name").allTextContents(), [
      "Número 1",
    ]);
  });
});

test("a checkpoint after an undo empties the redo history", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await add(page, "text");
    await page.locator("#btn-undo").click();
    assert.equal(await page.locator("#btn-redo").isDisabled(), false);
    await add(page, "image");
    assert.equal(await page.locator("#btn-redo").isDisabled(), true);
    await page.keyboard.press("Control+y");
    assert.deepEqual(
      (await labels(page)).map((lb) => [lb.id, lb.type]),
      [
        [1, "num"],
        [3, "image"],
      ],
    );
    assert.equal(await text(page, "label-count"), "2");
  });
});

test("undo never hands out an id again", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await add(page, "num");
    await page.keyboard.press("Control+z");
    await add(page, "text");
    assert.deepEqual(
      (await labels(page)).map((lb) => lb.name),
      ["Número 1", "Texto 3"],
    );
  });
});

test("duplicating gives a named copy 20 px right and below, selected, from the panel, list and Ctrl+D", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await add(page, "text");
    await page.locator("#prop-btn-duplicate").click();
    const source = await labelById(page, 2);
    const copy = await labelById(page, 3);
    assert.equal(copy.name, "Texto 2 (copia)");
    assert.deepEqual([copy.x, copy.y], [source.x + 20, source.y + 20]);
    const { id: _a, name: _b, x: _c, y: _d, ...sourceRest } = source;
    const { id: _e, name: _f, x: _g, y: _h, ...copyRest } = copy;
    assert.deepEqual(copyRest, sourceRest);
    assert.equal(await text(page, "st-info"), "Etiqueta duplicada: Texto 2 (copia)");
    assert.equal(await text(page, "st-sel"), "Texto 2 (copia)");
    assert.equal(await page.locator("#lbl-3.selected").count(), 1);
    assert.equal(await page.locator(".label-tag.selected").count(), 1);
    assert.equal(
      await page.locator("#label-list .label-row.selected .label-row-name").textContent(),
      "Texto 2 (copia)",
    );

    // The row action duplicates that row's label, not the selected one.
    await page.locator('#label-list .label-row[data-id="1"] .label-row-action.dup').click();
    assert.equal((await labelById(page, 4)).name, "Número 1 (copia)");

    await page.keyboard.press("Control+d");
    assert.equal((await labelById(page, 5)).name, "Número 1 (copia) (copia)");
    assert.equal(await text(page, "label-count"), "5");
  });
});

test("Ctrl+D with nothing selected does nothing, and the key's own effect is suppressed", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await page.mouse.click(900, 700); // bare page: clears the selection
    assert.equal(await text(page, "st-sel"), "Sin selección");
    await page.evaluate(() => {
      document.addEventListener("keydown", (e) => {
        (window as unknown as { lastPrevented: boolean }).lastPrevented = e.defaultPrevented;
      });
    });
    await page.keyboard.press("Control+d");
    assert.equal(
      await page.evaluate(() => (window as unknown as { lastPrevented: boolean }).lastPrevented),
      true,
    );
    assert.equal((await labels(page)).length, 1);
    assert.equal(await text(page, "st-info"), "Velumo listo");
  });
});

/** Adds an image label (it is selected) and returns the centre of its `corner` handle. */
async function imageWithHandle(page: Page, id: number, corner: string) {
  await add(page, "image");
  const selector = `#lbl-${id} .resize-handle[data-corner='${corner}']`;
  assert.equal(await page.locator(selector).isVisible(), true);
  const b = await box(page, selector);
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

test("the se corner keeps the proportions, and Shift frees them", async () => {
  await withApp(async (page) => {
    const se = await imageWithHandle(page, 1, "se");
    await drag(page, se.x, se.y, PX_PER_CM, 0);
    let lb = await labelById(page, 1);
    near(lb.boxW as number, 5, "width");
    near(lb.boxH as number, 3.75, "height");
    assert.deepEqual([lb.x, lb.y], [55, 54]);
    assert.equal(await text(page, "st-pos"), "W: 5.0cm  H: 3.8cm");
    // The panel shows lengths in millimetres unless another unit was chosen.
    near(
      Number(await page.locator("#prop-boxW").inputValue()),
      (lb.boxW as number) * 10,
      "width in mm",
      0.05,
    );
    // A second picture, 4 × 3 cm like the first was, resized with Shift held.
    const se2 = await imageWithHandle(page, 2, "se");
    await drag(page, se2.x, se2.y, PX_PER_CM, PX_PER_CM, "Shift");
    lb = await labelById(page, 2);
    near(lb.boxW as number, 5, "width with Shift");
    near(lb.boxH as number, 4, "height with Shift");
    const shown = await box(page, "#lbl-2 .image-box");
    near(shown.width, 5 * PX_PER_CM, "element width", 1);
    near(shown.height, 4 * PX_PER_CM, "element height", 1);
  });
});

test("the sw corner stops at 0.5 cm while its edge keeps following the pointer", async () => {
  await withApp(async (page) => {
    const sw = await imageWithHandle(page, 1, "sw");
    await drag(page, sw.x, sw.y, 300, 0);
    const lb = await labelById(page, 1);
    assert.equal(lb.boxW, 0.5);
    near(lb.boxH as number, 0.375, "height follows the width");
    assert.equal(lb.x, 55 + 300);
    assert.equal(lb.y, 54);
    assert.equal(await text(page, "st-pos"), "W: 0.5cm  H: 0.4cm");
  });
});

test("the fixed-text corner: a box whose height followed its text gets the dragged height", async () => {
  await withApp(async (page) => {
    await add(page, "statictext");
    await page.locator("#prop-boxH").fill("0");
    await page.locator("#prop-boxH").press("Enter");
    const b = await box(page, "#lbl-1 .resize-handle");
    await drag(page, b.x + 5, b.y + 5, -100 * PX_PER_CM, 2 * PX_PER_CM);
    const lb = await labelById(page, 1);
    assert.equal(lb.boxW, 1);
    near(lb.boxH as number, 2, "height");
    assert.equal(await page.locator("#prop-boxW").inputValue(), "10");
  });
});

/** Stops the page's timers from running on their own; `page.clock.runFor` then advances them. */
async function pauseClock(page: Page): Promise<void> {
  const start = Date.now();
  await page.clock.install({ time: start });
  // Far enough ahead that a slow machine has not passed it by the time the pause is asked for.
  await page.clock.pauseAt(start + 60_000);
}

test("three Shift+ArrowRight presses move 30 px and make one undo step", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await pauseClock(page);
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("Shift+ArrowRight");
      // Each release restarts the wait, so no checkpoint falls between the presses.
      await page.clock.runFor(300);
    }
    assert.equal((await labelById(page, 1)).x, 55 + 30);
    // 85 page px on a page of 794 px for 210 mm.
    assert.equal(await page.locator("#prop-x").inputValue(), "22.5");
    await page.clock.runFor(100);
    // The run of moves is one step: the first undo takes all three back, the next the label.
    await page.keyboard.press("Control+z");
    assert.equal(await text(page, "st-info"), "Deshecho (1 paso más)");
    assert.equal((await labelById(page, 1)).x, 55);
    await page.keyboard.press("Control+z");
    assert.equal((await labels(page)).length, 0);
  });
});

test("an undo while arrow moves still run takes the run back, not the addition", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await pauseClock(page);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.clock.runFor(399);
    await page.keyboard.press("Control+z");
    assert.equal(await text(page, "st-info"), "Deshecho (1 paso más)");
    assert.equal((await labelById(page, 1)).y, 54);
    await page.clock.runFor(1000);
    await page.keyboard.press("Control+z");
    assert.equal((await labels(page)).length, 0);
  });
});

test("Delete inside the Nombre field deletes characters, outside a field the label", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    const name = page.locator("#prop-name");
    await name.click();
    await page.keyboard.press("Home");
    await page.keyboard.press("Delete");
    await page.keyboard.press("Delete");
    assert.equal(await name.inputValue(), "mero 1");
    await page.keyboard.press("Enter");
    assert.equal((await labelById(page, 1)).name, "mero 1");
    assert.equal(await page.locator("#label-list .label-row-name").textContent(), "mero 1");
    // Arrow keys in the field move the caret, not the label.
    await page.keyboard.press("ArrowLeft");
    assert.equal((await labelById(page, 1)).x, 55);

    await page.mouse.click(5, 5); // focus leaves the field (toolbar background)
    await page.locator("#lbl-1").click();
    await page.keyboard.press("Delete");
    assert.equal((await labels(page)).length, 0);
    assert.equal(await page.locator("#lbl-1").count(), 0);
    assert.equal(await page.locator("#props-form").isVisible(), false);
    assert.equal(await page.locator("#no-sel").isVisible(), true);
    // A deletion leaves the empty-state notice hidden.
    assert.equal(await page.locator("#empty-state").isVisible(), false);
  });
});

test("Ctrl+Z while typing in a properties field undoes the document, not the typing", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await dragLabel(page, 1, 30, 0);
    const prefix = page.locator("#prop-prefix");
    await prefix.fill("FAC-");
    await prefix.press("Enter");
    assert.equal(await page.locator("#lbl-1").textContent(), "FAC-001");
    await page.locator("#prop-suffix").click();
    await page.keyboard.type("-X");
    await page.keyboard.press("Control+z");
    // The prefix edit is taken back, the drag stays, the typing was not applied.
    assert.equal(await text(page, "st-info"), "Deshecho (2 pasos más)");
    const lb = await labelById(page, 1);
    assert.deepEqual([lb.prefix, lb.suffix, lb.x], ["", "", 85]);
    assert.equal(await page.locator("#lbl-1").textContent(), "001");
    assert.equal(await page.locator("#prop-prefix").inputValue(), "");
  });
});

test("editing an empty fixed text in place starts from its placeholder and keeps what is left", async () => {
  await withApp(async (page) => {
    await add(page, "statictext");
    const area = page.locator("#prop-staticText");
    await area.fill("");
    await area.blur();
    assert.equal(await page.locator("#lbl-1 .static-text").textContent(), "(texto fijo)");

    const b = await box(page, "#lbl-1");
    await page.mouse.dblclick(b.x + 30, b.y + 10);
    assert.equal(await page.locator("#lbl-1.editing").count(), 1);
    // The caret starts at the very start; Enter breaks the line, Delete and Ctrl+- stay in the text.
    await page.keyboard.type("Lote");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Delete");
    await page.keyboard.press("Control+-");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator("#zoom-display").inputValue(), "100", "no zoom while editing");

    assert.equal(await page.locator("#lbl-1.editing").count(), 0);
    const lb = await labelById(page, 1);
    assert.equal(lb.staticText, "Lote\ntexto fijo)");
    assert.equal(await area.inputValue(), "Lote\ntexto fijo)");
    assert.equal((await labels(page)).length, 1);
    // The editing is one step: undo brings back the text it started from.
    await page.keyboard.press("Control+z");
    assert.equal((await labelById(page, 1)).staticText, "");
    await page.keyboard.press("Control+z");
    assert.equal((await labelById(page, 1)).staticText, "Texto fijo");
  });
});

test("a drag at 200 % zoom follows the pointer", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    await page.evaluate(() => (window as unknown as { setZoom(z: number): void }).setZoom(2));
    await page.waitForFunction(() => {
      const w = document.getElementById("canvas-wrapper")!;
      return Math.abs(w.getBoundingClientRect().width - 2 * w.offsetWidth) < 0.5;
    });
    const before = await box(page, "#lbl-1");
    await dragLabel(page, 1, 120, 60);
    const after = await box(page, "#lbl-1");
    near(after.x - before.x, 120, "screen x", 0.5);
    near(after.y - before.y, 60, "screen y", 0.5);
    const lb = await labelById(page, 1);
    assert.deepEqual([lb.x, lb.y], [55 + 60, 54 + 30]);
    assert.equal(await text(page, "st-pos"), "X: 115  Y: 84");
  });
});

test("a press and release without moving leaves no undo step", async () => {
  await withApp(async (page) => {
    await add(page, "num");
    const b = await box(page, "#lbl-1");
    await page.mouse.click(b.x + 3, b.y + 3);
    await page.mouse.click(b.x + 3, b.y + 3);
    await page.keyboard.press("Control+z");
    assert.equal(await text(page, "st-info"), "Deshecho (0 pasos más)");
    assert.equal((await labels(page)).length, 0);
  });
});
