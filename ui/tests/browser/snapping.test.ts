// Dragging with snapping: to another label's edge with a guide shown while it holds, Alt to go
// anywhere, the grid on demand; and zooming the page to fit the window.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp, shutdown } from "./harness.ts";

after(shutdown);

async function withApp(body: (page: Page) => Promise<void>): Promise<void> {
  const app = await openApp();
  try {
    await body(app.page);
  } finally {
    await app.close();
  }
}

const position = (page: Page, id: number) =>
  page.evaluate((id) => {
    const lb = (
      window as unknown as { getProjectData(): { labels: { id: number; x: number; y: number }[] } }
    )
      .getProjectData()
      .labels.find((l) => l.id === id)!;
    return [lb.x, lb.y];
  }, id);

/** Two rectangles 5 × 3 cm: 1 at (100, 100), 2 at (100, 400). */
async function twoFrames(page: Page): Promise<void> {
  await page.locator("#btn-add-rect").click();
  await page.locator("#btn-add-rect").click();
  await page.evaluate(() => {
    const w = window as unknown as { setLabelField(id: number, k: string, v: unknown): void };
    w.setLabelField(1, "x", 100);
    w.setLabelField(1, "y", 100);
    w.setLabelField(2, "x", 100);
    w.setLabelField(2, "y", 400);
  });
}

/** Presses on label `id` and moves by (dx, dy) screen px in steps, Alt held when asked; not released. */
async function dragBy(page: Page, id: number, dx: number, dy: number, alt = false) {
  const b = await page.locator("#lbl-" + id).boundingBox();
  assert.ok(b);
  const x = b.x + 20;
  const y = b.y + 20;
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (alt) await page.keyboard.down("Alt");
  for (let i = 1; i <= 4; i++) await page.mouse.move(x + (dx * i) / 4, y + (dy * i) / 4);
}

test("a dragged label snaps to another's edge, with a guide while it holds; Alt lets it go anywhere", async () => {
  await withApp(async (page) => {
    await twoFrames(page);
    // 4 px to the right of the other frame's left edge: snaps back onto it.
    await dragBy(page, 2, 4, -50);
    assert.equal(await page.locator("#snap-guide-x").isVisible(), true);
    assert.equal(await page.locator("#snap-guide-x").evaluate((el) => el.style.left), "100px");
    await page.mouse.up();
    assert.deepEqual(await position(page, 2), [100, 350]);
    assert.equal(await page.locator("#snap-guide-x").isVisible(), false);

    await dragBy(page, 2, 4, 0, true);
    assert.equal(await page.locator("#snap-guide-x").isVisible(), false);
    await page.mouse.up();
    await page.keyboard.up("Alt");
    assert.deepEqual(await position(page, 2), [104, 350]);
    // One undo takes back the unsnapped drag alone.
    await page.keyboard.press("Control+z");
    assert.deepEqual(await position(page, 2), [100, 350]);
  });
});

test("with the grid shown a label lands on the 5 mm grid; the choice is kept", async () => {
  await withApp(async (page) => {
    await twoFrames(page);
    await page.locator("#btn-grid").click();
    assert.equal(await page.locator("#canvas-wrapper.grid-on").count(), 1);
    // Far from any edge: from (100, 400) by (+230, +97) to near (330, 497).
    await dragBy(page, 2, 230, 97);
    await page.mouse.up();
    const grid = (794 / 210) * 5;
    const [x, y] = await position(page, 2);
    for (const v of [x, y]) {
      const steps = v / grid;
      assert.ok(Math.abs(steps - Math.round(steps)) < 1e-6, `${v} is not on the grid`);
    }
    assert.equal(await page.evaluate(() => localStorage.getItem("velumo_grid")), "1");
    await page.locator("#btn-grid").click();
    assert.equal(await page.locator("#canvas-wrapper.grid-on").count(), 0);
  });
});

test("zoom to fit shows the whole page in the work area", async () => {
  await withApp(async (page) => {
    await page.locator("#btn-zoom-fit").click();
    const area = await page.locator("#canvas-area").boundingBox();
    const sheet = await page.locator("#bg-canvas").boundingBox();
    assert.ok(area && sheet);
    assert.ok(sheet.y + sheet.height <= area.y + area.height, "the page's foot shows");
    assert.ok(sheet.x + sheet.width <= area.x + area.width, "the page's right edge shows");
    // And no smaller than it needs: within 2 % of filling the height.
    assert.ok(sheet.height > (area.height - 48) * 0.97, `page ${sheet.height} in ${area.height}`);
  });
});

test("resizing a fixed text snaps its corner to another label's edge, with its guide", async () => {
  await withApp(async (page) => {
    await twoFrames(page);
    await page.locator("#toolbar-tools button", { hasText: "＋ Texto Fijo" }).click();
    await page.evaluate(() => {
      const w = window as unknown as { setLabelField(id: number, k: string, v: unknown): void };
      w.setLabelField(3, "x", 400);
      w.setLabelField(3, "y", 100);
      w.setLabelField(3, "boxH", 2);
    });
    // Frame 1 ends 3 cm below 100: its bottom at 100 + 3 × 37.81 = 213.43. The text box's corner,
    // at 100 + 2 cm = 175.62, is dragged 35 px down: 2.19 px short of it, and snaps.
    await page.locator("#lbl-3").click();
    const handle = await page.locator("#lbl-3 .resize-handle").boundingBox();
    assert.ok(handle);
    await page.mouse.move(handle.x + 3, handle.y + 3);
    await page.mouse.down();
    for (let i = 1; i <= 4; i++) await page.mouse.move(handle.x + 3, handle.y + 3 + (35 * i) / 4);
    assert.equal(await page.locator("#snap-guide-y").isVisible(), true);
    await page.mouse.up();
    const boxH = await page.evaluate(
      () =>
        (window as unknown as { getProjectData(): { labels: { id: number; boxH: number }[] } })
          .getProjectData()
          .labels.find((l) => l.id === 3)!.boxH,
    );
    // To within the thousandth of a page px the element's size is written with.
    assert.ok(Math.abs(boxH - 3) < 1e-4, `height ${boxH} cm`);
  });
});
