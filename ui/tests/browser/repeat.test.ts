// Repeating a ticket on the sheet in a real page: the dialog from the toolbar, the copies on the
// design surface, the record, and print and export speaking of sheets and tickets.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openApp, shutdown, type App } from "./harness.ts";

let app: App;

before(async () => {
  app = await openApp();
});

after(async () => {
  await app.close();
  await shutdown();
});

/** The shipped example, found above wherever this test was compiled to. */
function exampleFile(): string {
  for (
    let dir = dirname(fileURLToPath(import.meta.url));
    dir !== dirname(dir);
    dir = dirname(dir)
  ) {
    const file = join(dir, "examples", "rifa-10-por-hoja.vlmox");
    if (existsSync(file)) return file;
  }
  throw new Error("examples/rifa-10-por-hoja.vlmox not found");
}

const click = (selector: string) => app.page.click(selector);

test("the dialog repeats the page's labels over a 2 × 5 grid, to cut and stack, drawn on the page", async () => {
  const page = app.page;
  await click("button[onclick=\"addLabel('num')\"]");
  await click("button[onclick=\"addLabel('qr')\"]");
  await click("#btn-repeat");
  assert.equal(await page.isVisible("#repeat-modal"), true);
  assert.equal(await page.inputValue("#rp-order"), "cortar-apilar");
  assert.equal(await page.inputValue("#rp-cols"), "2");
  assert.equal(await page.inputValue("#rp-rows"), "5");
  // The default series (1 to 100) over ten copies: ten sheets proposed.
  assert.equal(await page.inputValue("#rp-sheets"), "10");
  await page.fill("#rp-sheets", "50");
  assert.equal(await page.textContent("#rp-summary"), "50 hojas · 500 boletos (10 por hoja)");
  assert.match(String(await page.textContent("#rp-order-note")), /^Hoja 1: boletos 1, 51, 101…/);
  await page.selectOption("#rp-preset", "5");
  assert.equal(await page.inputValue("#rp-cols"), "3");
  assert.equal(await page.inputValue("#rp-sheets"), "50", "typed sheets stay");
  await page.selectOption("#rp-preset", "0");
  await click("#rp-apply");
  assert.equal(await page.isVisible("#repeat-modal"), false);

  const repeat = await page.evaluate(() => (window as any).getProjectData().repeat);
  assert.deepEqual(repeat, {
    labelIds: null,
    ticketWMm: 105,
    ticketHMm: 59.4,
    columns: 2,
    rows: 5,
    offsetXMm: 0,
    offsetYMm: 0,
    gapXMm: 0,
    gapYMm: 0,
    order: "cortar-apilar",
    sheets: 50,
    cropMarks: false,
  });
  await page.waitForSelector("#repeat-copies[data-drawn]", { state: "attached" });
  // Ink in the second ticket (right of the first), where no label element is: the copy of ticket 51.
  const inked = await page.evaluate(() => {
    const c = document.getElementById("repeat-copies") as HTMLCanvasElement;
    const x0 = Math.round(105 * 3.7795 * (c.width / 794));
    const d = c.getContext("2d")!.getImageData(x0 + 40, 40, 200, 150).data;
    let n = 0;
    for (let k = 3; k < d.length; k += 4) if (d[k] > 128) n++;
    return n;
  });
  assert.ok(inked > 200, `copy drawn (${inked} px)`);
  // The copies ignore the pointer: a click there reaches the page, not a label.
  assert.equal(
    await page.evaluate(
      () => getComputedStyle(document.getElementById("repeat-copies")!).pointerEvents,
    ),
    "none",
  );

  await page.evaluate(() => (window as any).openExportModal());
  assert.equal(await page.inputValue("#exp-to"), "50");
  assert.equal(await page.textContent("#exp-tickets"), "50 hojas · 500 boletos (10 por hoja)");
  await page.fill("#exp-to", "2");
  assert.equal(
    await page.textContent("#exp-tickets"),
    "2 hojas · 20 boletos (10 por hoja). Para cortar y apilar la tirada es de la hoja 1 a la 50: " +
      "con otro rango los boletos no quedan completos.",
  );
  await page.evaluate(() => (window as any).closeExportModal());
});

test("print lays the example's copies out with their tickets; removing the repeat brings one copy back", async () => {
  const page = app.page;
  const record = JSON.parse(readFileSync(exampleFile(), "utf8"));
  await page.evaluate(async (r) => {
    await (window as any).applyProjectData(r);
    const w = window as any;
    const open = window.open.bind(window);
    w.open = (...args: Parameters<typeof window.open>) => {
      const pw = open(...args);
      if (pw) {
        pw.print = () => undefined;
        w.__printed = pw;
      }
      return pw;
    };
  }, record);
  await page.evaluate(() => (window as any).openPrintModal());
  assert.equal(await page.inputValue("#p-to"), "50");
  assert.equal(await page.textContent("#p-tickets"), "50 hojas · 500 boletos (10 por hoja)");
  await page.fill("#p-from", "50");
  await page.evaluate(() => (window as any).doPrint());
  const printed = await page.evaluate(() => {
    const pw = (window as any).__printed as Window;
    return [...pw.document.querySelectorAll(".page .labels")].map((layer) => ({
      transform: (layer as HTMLElement).style.transform,
      number: layer.querySelector(".line")?.textContent ?? "",
    }));
  });
  assert.equal(printed.length, 10);
  printed.forEach(({ transform, number }, slot) => {
    assert.equal(number, `Nº ${String(50 + slot * 50).padStart(4, "0")}`);
    if (slot === 1) assert.match(transform, /^translate\(396\.8\d*px(, 0px)?\)$/);
  });
  await page.evaluate(() => ((window as any).__printed as Window).close());

  await page.evaluate(() => (window as any).openRepeatModal());
  await click("#rp-remove");
  assert.equal(await page.evaluate(() => "repeat" in (window as any).getProjectData()), false);
  assert.equal(await page.isHidden("#repeat-copies"), true);
});

test("undo takes a repeat back and redo brings it again; the labels stay as they were", async () => {
  const page = app.page;
  await page.evaluate(async () => {
    const w = window as any;
    await w.applyProjectData({
      v: 2,
      labels: [{ id: 1, type: "num", name: "Número 1", x: 20, y: 20, from: 1, to: 40 }],
    });
    w.openRepeatModal();
    w.applySheetRepeat();
  });
  const state = () =>
    page.evaluate(() => {
      const r = (window as any).getProjectData();
      return { sheets: r.repeat?.sheets ?? null, labels: r.labels.length };
    });
  assert.deepEqual(await state(), { sheets: 4, labels: 1 });
  await page.evaluate(() => (window as any).undo());
  assert.deepEqual(await state(), { sheets: null, labels: 1 });
  await page.waitForSelector("#repeat-copies", { state: "hidden" });
  await page.evaluate(() => (window as any).redo());
  assert.deepEqual(await state(), { sheets: 4, labels: 1 });
});
