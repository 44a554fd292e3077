// Several labels selected at once: Shift/Ctrl+click, a rectangle on the empty page, and the actions
// that then act on all of them as one undo step.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp, shutdown } from "./harness.ts";

after(shutdown);

type StoredLabel = Record<string, unknown> & { id: number; name: string; x: number; y: number };

async function withApp(body: (page: Page) => Promise<void>): Promise<void> {
  const app = await openApp();
  try {
    await body(app.page);
  } finally {
    await app.close();
  }
}

async function labels(page: Page): Promise<StoredLabel[]> {
  return page.evaluate(
    () =>
      (window as unknown as { getProjectData(): { labels: StoredLabel[] } }).getProjectData()
        .labels,
  );
}

const positions = async (page: Page) => (await labels(page)).map((lb) => [lb.id, lb.x, lb.y]);

/** Three number labels placed apart: 1 at (55, 54), 2 at (255, 154), 3 at (455, 304). */
async function threeApart(page: Page): Promise<void> {
  for (let i = 0; i < 3; i++) {
    await page.locator("#toolbar-tools button", { hasText: "＋ Número" }).click();
  }
  await page.evaluate(() => {
    const w = window as unknown as { setLabelField(id: number, k: string, v: unknown): void };
    w.setLabelField(2, "x", 255);
    w.setLabelField(2, "y", 154);
    w.setLabelField(3, "x", 455);
    w.setLabelField(3, "y", 304);
  });
}

async function centre(page: Page, id: number) {
  const b = await page.locator("#lbl-" + id).boundingBox();
  assert.ok(b);
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

async function shiftClick(page: Page, id: number) {
  const c = await centre(page, id);
  await page.keyboard.down("Shift");
  await page.mouse.click(c.x, c.y);
  await page.keyboard.up("Shift");
}

test("Shift+click adds and removes labels; a drag moves them all as one step", async () => {
  await withApp(async (page) => {
    await threeApart(page);
    await page.locator("#lbl-1").click();
    await shiftClick(page, 3);
    assert.equal(await page.locator(".label-tag.selected").count(), 2);
    assert.equal(await page.locator("#st-sel").textContent(), "2 etiquetas seleccionadas");
    assert.equal(await page.locator("#label-list .label-row.selected").count(), 2);
    const before = await positions(page);

    const c = await centre(page, 1);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    for (let i = 1; i <= 4; i++) await page.mouse.move(c.x + 10 * i, c.y + 5 * i);
    await page.mouse.up();
    assert.deepEqual(await positions(page), [
      [1, 95, 74],
      [2, 255, 154],
      [3, 495, 324],
    ]);
    await page.keyboard.press("Control+z");
    assert.deepEqual(await positions(page), before);

    await shiftClick(page, 3);
    assert.equal(await page.locator(".label-tag.selected").count(), 1);
  });
});

test("a rectangle on the empty page selects what it touches; arrows, Ctrl+D and Delete act on all", async () => {
  await withApp(async (page) => {
    await threeApart(page);
    await page.evaluate(() =>
      (window as unknown as { selectLabel(id: null): void }).selectLabel(null),
    );
    assert.equal(await page.locator(".label-tag.selected").count(), 0);
    await page.locator("#lbl-1").scrollIntoViewIfNeeded();
    const one = await centre(page, 1);
    const two = await centre(page, 2);
    // From empty page above and left of label 1 to the middle of label 2.
    await page.mouse.move(one.x - 60, one.y - 40);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) {
      await page.mouse.move(
        one.x - 60 + ((two.x - one.x + 60) * i) / 5,
        one.y - 40 + ((two.y - one.y + 40) * i) / 5,
      );
    }
    assert.equal(await page.locator("#selection-marquee").count(), 1);
    await page.mouse.up();
    assert.equal(await page.locator("#selection-marquee").count(), 0);
    assert.deepEqual(
      await page.locator(".label-tag.selected").evaluateAll((els) => els.map((e) => e.id)),
      ["lbl-1", "lbl-2"],
    );

    const before = await positions(page);
    await page.keyboard.press("Shift+ArrowRight");
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await positions(page), [
      [1, 65, 55],
      [2, 265, 155],
      [3, 455, 304],
    ]);
    await page.keyboard.press("Control+z");
    assert.deepEqual(await positions(page), before);

    await page.keyboard.press("Control+d");
    const copies = (await labels(page)).slice(3);
    assert.deepEqual(
      copies.map((lb) => [lb.id, lb.name, lb.x, lb.y]),
      [
        [4, "Número 1 (copia)", 75, 74],
        [5, "Número 2 (copia)", 275, 174],
      ],
    );
    assert.equal(await page.locator(".label-tag.selected").count(), 2);
    await page.keyboard.press("Delete");
    assert.equal((await labels(page)).length, 3);
    await page.keyboard.press("Control+z");
    assert.equal((await labels(page)).length, 5);
    await page.keyboard.press("Control+z");
    assert.equal((await labels(page)).length, 3);
  });
});

test("a panel edit with several labels selected reaches those of the shown label's type", async () => {
  await withApp(async (page) => {
    await threeApart(page);
    await page.locator("#toolbar-tools button", { hasText: "＋ Texto Var." }).click();
    await page.locator("#lbl-1").click();
    await shiftClick(page, 2);
    await shiftClick(page, 4);
    await shiftClick(page, 1);
    await page.keyboard.down("Shift");
    await page.locator("#lbl-1").click();
    await page.keyboard.up("Shift");
    // Selected: 2, 4 and 1, the panel showing label 1.
    assert.equal(
      await page.locator("#prop-multi").textContent(),
      "3 etiquetas seleccionadas. Los cambios se aplican a las 2 de tipo Número.",
    );
    await page.locator("#prop-prefix").fill("N-");
    await page.locator("#prop-prefix").press("Enter");
    assert.deepEqual(
      (await labels(page)).map((lb) => lb.prefix),
      ["N-", "N-", "", ""],
    );
    // Typing in the field moved nothing: arrows and Delete stayed in the field.
    const placed = await positions(page);
    await page.locator("#prop-prefix").press("ArrowLeft");
    await page.locator("#prop-prefix").press("End");
    await page.locator("#prop-prefix").press("Delete");
    assert.deepEqual(await positions(page), placed);
    await page.mouse.click(5, 5);
    await page.keyboard.press("Control+z");
    assert.deepEqual(
      (await labels(page)).map((lb) => lb.prefix),
      ["", "", "", ""],
    );
  });
});

test("the panel's align buttons line the selection up as one undo step, to the page on demand", async () => {
  await withApp(async (page) => {
    await threeApart(page);
    await page.locator("#lbl-1").click();
    await shiftClick(page, 2);
    const before = await positions(page);
    await page.locator("#align-left").click();
    assert.deepEqual(await positions(page), [
      [1, 55, 54],
      [2, 55, 154],
      [3, 455, 304],
    ]);
    await page.locator("#align-reference").selectOption("page");
    await page.locator("#align-top").click();
    assert.deepEqual(await positions(page), [
      [1, 55, 0],
      [2, 55, 0],
      [3, 455, 304],
    ]);
    // The reference chosen stays when the panel is rebuilt for another selection.
    await page.locator("#lbl-3").click();
    assert.equal(await page.locator("#align-reference").inputValue(), "page");
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    assert.deepEqual(await positions(page), before);
  });
});

test("Ctrl+A selects every label and never the window's text; in a field it selects the field's text", async () => {
  await withApp(async (page) => {
    await threeApart(page);
    await page.click("#bg-canvas", { position: { x: 700, y: 900 } });
    await page.keyboard.press("Control+a");
    const after = await page.evaluate(() => ({
      status: document.getElementById("st-sel")!.textContent,
      windowText: String(getSelection()),
    }));
    assert.deepEqual(after, { status: "3 etiquetas seleccionadas", windowText: "" });
    assert.equal(await page.locator("#label-list .label-row.selected").count(), 3);

    // In the panel's name field the key keeps its own meaning.
    await page.click("#lbl-2");
    await page.click("#prop-name");
    await page.keyboard.press("Control+a");
    const inField = await page.evaluate(() => {
      const field = document.getElementById("prop-name") as HTMLInputElement;
      return {
        status: document.getElementById("st-sel")!.textContent,
        selected: field.value.slice(field.selectionStart!, field.selectionEnd!),
      };
    });
    assert.deepEqual(inField, { status: "Número 2", selected: "Número 2" });
  });
});
