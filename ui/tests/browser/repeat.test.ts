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
  // The print commands of the host: the sheets handed over are kept in the test.
  app = await openApp({
    host: {
      print_printers: () => ({ printers: ["Archivo"], proposed: "Archivo" }),
      print_start: () => ({ job: "print-1" }),
      print_add_sheets: () => ({ received: 1, state: "printing", printer: "Archivo" }),
      print_finish: () => ({ printer: "Archivo", pages: 1, correction: {} }),
      print_cancel: () => null,
    },
  });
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
  }, record);
  await page.evaluate(() => (window as any).openPrintModal());
  assert.equal(await page.inputValue("#p-to"), "50");
  assert.equal(await page.textContent("#p-tickets"), "50 hojas · 500 boletos (10 por hoja)");
  await page.fill("#p-from", "50");
  await page.evaluate(() => (window as any).doPrint());
  type Item = { kind: string; text?: string; transform?: number[]; items?: Item[] };
  const [sheet] = app.calls
    .filter((c) => c.command === "print_add_sheets")
    .flatMap((c) => c.args.sheets as { sheet: number; items: Item[] }[]);
  assert.equal(sheet.sheet, 49);
  // Each copy: its own ticket's number, moved to its slot.
  const copies = sheet.items.map((item) => {
    const texts: string[] = [];
    const visit = (i: Item) => (i.kind === "text" ? texts.push(i.text!) : i.items?.forEach(visit));
    visit(item);
    return { dx: item.transform?.[4] ?? 0, number: texts.find((t) => t.startsWith("Nº")) };
  });
  const numbers = copies.map((c) => c.number).filter(Boolean);
  assert.deepEqual(
    numbers,
    Array.from({ length: 10 }, (_, slot) => `Nº ${String(50 + slot * 50).padStart(4, "0")}`),
  );
  const second = copies.find((c) => c.number === "Nº 0100")!;
  assert.ok(Math.abs(second.dx - 105 * (96 / 25.4)) < 0.01, `second slot moved by ${second.dx}`);
  await page.evaluate(() => (window as any).closePrintModal());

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
