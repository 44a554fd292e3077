// The label list and the properties panel: tags, plain-text names, row actions, commits and pictures.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp, shutdown, type App } from "./harness.ts";

after(shutdown);

type StoredLabel = Record<string, unknown> & { id: number; name: string };

async function withApp(body: (page: Page, app: App) => Promise<void>): Promise<void> {
  const app = await openApp();
  try {
    await body(app.page, app);
  } finally {
    await app.close();
  }
}

const addLabel = (page: Page, type: string) =>
  page.evaluate((t) => (window as unknown as { addLabel(t: string): void }).addLabel(t), type);

async function labelById(page: Page, id: number): Promise<StoredLabel> {
  const all = await page.evaluate(
    () =>
      (window as unknown as { getProjectData(): { labels: StoredLabel[] } }).getProjectData()
        .labels,
  );
  const found = all.find((lb) => lb.id === id);
  assert.ok(found, "no label " + id);
  return found;
}

const text = (page: Page, id: string) => page.locator("#" + id).textContent();

/** Types into a panel field and commits with Enter. */
async function commit(page: Page, id: string, value: string): Promise<void> {
  await page.locator("#" + id).fill(value);
  await page.locator("#" + id).press("Enter");
}

test("list rows carry the type tags and the names as plain text", async () => {
  await withApp(async (page) => {
    for (const type of ["num", "barcode", "qr", "text", "statictext", "image"]) {
      await addLabel(page, type);
    }
    assert.deepEqual(await page.locator("#label-list .type-tag").allTextContents(), [
      "NÚM",
      "C. ",
      "QR",
      "TEX",
      "TEX",
      "IMA",
    ]);
    const plates = await page
      .locator("#label-list .type-tag")
      .evaluateAll((tags) => tags.map((t) => getComputedStyle(t).backgroundColor));
    assert.deepEqual(plates, [
      "rgb(47, 124, 246)",
      "rgb(26, 86, 196)",
      "rgb(61, 220, 132)",
      "rgb(85, 102, 255)",
      "rgb(128, 90, 213)",
      "rgb(8, 145, 178)",
    ]);
    assert.equal(await text(page, "label-count"), "6");
    assert.deepEqual(
      await page.locator("#label-list .label-row.selected .label-row-name").allTextContents(),
      ["Imagen 6"],
    );

    const markup = '<img src="x" onerror="window.__hacked=1">';
    await page.locator("#label-list .label-row").first().click();
    await commit(page, "prop-name", markup);
    assert.equal(await page.locator("#label-list .label-row-name").first().textContent(), markup);
    assert.equal(await text(page, "st-sel"), markup);
    assert.equal(await page.locator("#label-list img, #props-form img").count(), 0);
    assert.equal(await page.evaluate(() => "__hacked" in window), false);
  });
});

test("row actions act on their own row; a row click selects", async () => {
  await withApp(async (page) => {
    await addLabel(page, "num");
    await addLabel(page, "text");
    await page.locator('#label-list .label-row[data-id="1"] .label-row-action.del').click();
    assert.deepEqual(await page.locator("#label-list .label-row-name").allTextContents(), [
      "Texto 2",
    ]);
    assert.equal(await text(page, "st-sel"), "Texto 2");
    assert.equal(await page.locator("#lbl-1").count(), 0);

    await page.mouse.click(900, 700);
    assert.equal(await text(page, "st-sel"), "Sin selección");
    assert.equal(await page.locator("#no-sel").isVisible(), true);
    assert.equal(await page.locator(".label-tag.selected").count(), 0);
    await page.locator('#label-list .label-row[data-id="2"]').click();
    assert.equal(await text(page, "st-sel"), "Texto 2");
    assert.equal(await page.locator("#lbl-2.selected").count(), 1);
    assert.equal(await page.locator("#prop-varData").isVisible(), true);
  });
});

test("handles show on the selected label only", async () => {
  await withApp(async (page) => {
    await addLabel(page, "image");
    await addLabel(page, "statictext");
    const visibleHandles = () =>
      page
        .locator(".resize-handle")
        .evaluateAll((hs) =>
          hs
            .filter((h) => getComputedStyle(h).display !== "none")
            .map(
              (h) => h.closest(".label-tag")!.id + ":" + ((h as HTMLElement).dataset.corner ?? ""),
            ),
        );
    await page.waitForFunction(() => document.querySelectorAll("#lbl-2 .resize-handle").length > 0);
    assert.deepEqual(await visibleHandles(), ["lbl-2:se"]);
    // The fixed text covers the picture's middle: press on the picture's free corner.
    await page.locator("#lbl-1").click({ position: { x: 6, y: 6 } });
    assert.deepEqual((await visibleHandles()).sort(), [
      "lbl-1:ne",
      "lbl-1:nw",
      "lbl-1:se",
      "lbl-1:sw",
    ]);
    await page.mouse.click(900, 700);
    assert.deepEqual(await visibleHandles(), []);
  });
});

test("a barcode in static mode shows 555555 in its field but draws 0 until a code is entered", async () => {
  await withApp(async (page) => {
    await addLabel(page, "barcode");
    await page.locator("#prop-bcMode").selectOption("static");
    const field = page.locator("#prop-bcStatic");
    assert.equal(await field.inputValue(), "555555");
    assert.equal(await field.getAttribute("placeholder"), "Ej: 555555");
    assert.equal(await field.evaluate((f) => getComputedStyle(f).letterSpacing), "1px");
    assert.equal(await page.locator("#prop-from").count(), 0, "no series fields in static mode");
    assert.equal(
      await page.locator("#prop-btn-importData").textContent(),
      "Cargar desde CSV / Excel",
    );
    const lb = await labelById(page, 1);
    assert.equal(lb.bcMode, "static");
    assert.equal("bcStatic" in lb, false);
    assert.equal(await page.locator("#lbl-1 svg text").textContent(), "0");

    await field.click(); // focus and leave without a change: still no code
    await page.mouse.click(900, 700);
    assert.equal("bcStatic" in (await labelById(page, 1)), false);

    await page.locator("#lbl-1").click();
    await commit(page, "prop-bcStatic", "12345678");
    assert.equal((await labelById(page, 1)).bcStatic, "12345678");
    assert.equal(await page.locator("#lbl-1 svg text").textContent(), "12345678");
  });
});

test("panel edits commit on Enter and on leaving the field; numbers pass as numbers", async () => {
  await withApp(async (page) => {
    await addLabel(page, "num");
    await commit(page, "prop-digits", "25");
    await page.locator("#prop-x").fill("");
    await page.locator("#prop-x").blur();
    await page.locator("#prop-fontBold").selectOption("false");
    await page.locator("#prop-from").fill("7.5");
    await page.locator("#prop-from").press("Tab");
    const lb = await labelById(page, 1);
    assert.deepEqual([lb.digits, lb.x, lb.fontBold, lb.from], [25, 0, false, 7.5]);
    const el = await page.locator("#lbl-1").boundingBox();
    const sheet = await page.locator("#bg-canvas").boundingBox();
    assert.ok(el && sheet && Math.abs(el.x - sheet.x) < 0.5, "the label moved to x = 0");
    // Every panel change also writes the backup copy of the project record.
    const backup = await page.evaluate(() => JSON.parse(localStorage.getItem("velumo_autosave")!));
    assert.equal(backup.labels[0].from, 7.5);
    assert.equal(backup.v, 2);
    // Each panel edit is one undo step, taken back newest first; the fifth undo removes the label.
    await page.mouse.click(900, 700);
    const undone: unknown[][] = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Control+z");
      const now = await labelById(page, 1);
      undone.push([now.digits, now.x, now.fontBold, now.from]);
    }
    assert.deepEqual(undone, [
      [25, 0, false, 1],
      [25, 0, true, 1],
      [25, 55, true, 1],
      [3, 55, true, 1],
    ]);
    await page.keyboard.press("Control+z");
    assert.equal(await text(page, "label-count"), "0");
  });
});

const PNG_1x1 = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

test("a picture chosen for an image label is shown; a file that is no picture is refused", async () => {
  await withApp(async (page, app) => {
    await addLabel(page, "image");
    assert.equal(
      await page.locator("#img-upload-1").getAttribute("accept"),
      "image/png,image/jpeg,image/svg+xml",
    );
    await page.locator("#img-upload-1").setInputFiles({
      name: "roto.png",
      mimeType: "image/png",
      buffer: Buffer.from("esto no es una imagen"),
    });
    await page.waitForFunction(
      () => (window as unknown as { __alerts: string[] }).__alerts.length > 0,
    );
    assert.deepEqual(await app.alerts(), [
      "«roto.png» no es una imagen que Velumo pueda leer (se aceptan PNG, JPEG, GIF, WebP, BMP o SVG).",
    ]);
    assert.equal((await labelById(page, 1)).imgSrc, "");

    await page.locator("#img-upload-1").setInputFiles({
      name: "logo.png",
      mimeType: "image/png",
      buffer: PNG_1x1,
    });
    await page.waitForSelector("#lbl-1 img");
    const src = (await labelById(page, 1)).imgSrc as string;
    assert.equal(src, "data:image/png;base64," + PNG_1x1.toString("base64"));
    assert.equal(await page.locator("#lbl-1 .image-empty").count(), 0);
  });
});

test("a value typed but not committed goes to its label when another label is pressed", async () => {
  await withApp(async (page) => {
    await addLabel(page, "num");
    await addLabel(page, "qr");
    await page.locator("#prop-y").fill("100");
    const other = await page.locator("#lbl-1").boundingBox();
    assert.ok(other);
    await page.mouse.click(other.x + 4, other.y + 4);
    assert.equal(await text(page, "st-sel"), "Número 1");
    // 100 mm on a page of 794 px for 210 mm.
    assert.equal((await labelById(page, 2)).y, 378.1);
    assert.equal((await labelById(page, 1)).y, 54);
  });
});

test("the panel's next-series and import buttons start their actions for that label", async () => {
  await withApp(async (page) => {
    await addLabel(page, "num");
    const next = page.locator("#prop-btn-nextSerie");
    assert.equal(await next.textContent(), "⏭ Siguiente serie (101 → 200)");
    await next.click();
    assert.equal(await text(page, "st-sel"), "Número 2 (101–200)");
    assert.equal(await page.locator("#prop-from").inputValue(), "101");

    await addLabel(page, "text");
    await page.locator("#prop-btn-importData").click();
    assert.equal(await page.locator("#csv-modal").isVisible(), true);
  });
});

test("selecting a label on the page scrolls its row into view", async () => {
  await withApp(async (page) => {
    for (let i = 0; i < 40; i++) await addLabel(page, "num");
    const list = page.locator("#label-list");
    const row = page.locator('#label-list .label-row[data-id="1"]');
    const inView = async () => {
      const [r, l] = [await row.boundingBox(), await list.boundingBox()];
      assert.ok(r && l);
      return r.y >= l.y - 0.5 && r.y + r.height <= l.y + l.height + 0.5;
    };
    assert.equal(await inView(), false, "the newest label's row is shown, not the first");
    await page.locator("#lbl-1").click({ position: { x: 3, y: 3 } });
    assert.equal(await inView(), true);
  });
});

test("a store that refuses the backup copy leaves the property change standing, silently", async () => {
  await withApp(async (page, app) => {
    await addLabel(page, "num");
    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException("lleno", "QuotaExceededError");
      };
    });
    await commit(page, "prop-prefix", "N-");
    assert.equal((await labelById(page, 1)).prefix, "N-");
    assert.equal(await page.locator("#lbl-1").textContent(), "N-001");
    assert.deepEqual(await app.alerts(), []);
  });
});

test("positions and sizes are typed in the unit chosen, kept for the next start; the record keeps px and cm", async () => {
  const app = await openApp();
  try {
    const page = app.page;
    await addLabel(page, "statictext");
    assert.equal(await page.locator("#prop-unit").inputValue(), "mm");
    assert.deepEqual(
      await page
        .locator("#props-form .prop-caption")
        .allTextContents()
        .then((c) => c.filter((t) => /^(X|Y|Ancho|Alto)/.test(t))),
      ["X (mm)", "Y (mm)", "Ancho (mm)", "Alto (mm, 0=auto)"],
    );
    await commit(page, "prop-x", "10");
    await commit(page, "prop-boxW", "35");
    let lb = await labelById(page, 1);
    assert.deepEqual([lb.x, lb.boxW], [37.81, 3.5]);

    await page.locator("#prop-unit").selectOption("cm");
    assert.equal(await page.locator("#prop-x").inputValue(), "1");
    await commit(page, "prop-y", "2.5");
    lb = await labelById(page, 1);
    assert.equal(lb.y, 94.52);
    await page.locator("#prop-unit").selectOption("px");
    assert.equal(await page.locator("#prop-x").inputValue(), "38");
    const kept = await page.evaluate(() => localStorage.getItem("velumo_length_unit"));
    assert.equal(kept, "px");
    // The next start shows the unit kept.
    const next = await openApp({ storage: { velumo_length_unit: kept! } });
    try {
      await addLabel(next.page, "num");
      assert.equal(await next.page.locator("#prop-unit").inputValue(), "px");
      assert.equal(await next.page.locator("#prop-x").inputValue(), "55");
    } finally {
      await next.close();
    }
  } finally {
    await app.close();
  }
});

test("the panel of another label starts at its first field, wherever the last one was scrolled", async () => {
  await withApp(async (page) => {
    await addLabel(page, "barcode");
    await addLabel(page, "qr");
    const props = page.locator("#props");
    // Scrolled to the foot of the QR label's panel, as when its last fields are edited.
    await props.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    assert.ok((await props.evaluate((el) => el.scrollTop)) > 0, "the panel does not scroll here");
    await page.locator(".label-row", { hasText: "C. Barras 1" }).click();
    assert.equal(await props.evaluate((el) => el.scrollTop), 0);
    // A change within the same label's panel keeps the place (a barcode mode that adds fields).
    await props.evaluate((el) => el.scrollTo({ top: 120 }));
    await page.selectOption("#prop-bcMode", "template");
    assert.equal(await props.evaluate((el) => el.scrollTop), 120);
  });
});
