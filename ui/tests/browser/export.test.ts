// The export dialog and its runs in a real page: the files handed over, opened and checked.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import JSZip from "jszip";
import type { Download } from "playwright-core";
import { openApp, shutdown, type App } from "./harness.ts";
import { label, loadDesign } from "./export-helpers.ts";

let app: App;
before(async () => {
  app = await openApp();
});
after(async () => {
  await app.close();
  await shutdown();
});

type PageGlobals = Record<string, (...a: unknown[]) => unknown>;

async function call(name: string, ...args: unknown[]): Promise<unknown> {
  return app.page.evaluate(({ name, args }) => (window as unknown as PageGlobals)[name](...args), {
    name,
    args,
  });
}

async function newAlerts(before: number): Promise<string[]> {
  return (await app.alerts()).slice(before);
}

async function fields(): Promise<Record<string, unknown>> {
  return app.page.evaluate(() => {
    const v = (id: string) => (document.getElementById(id) as HTMLInputElement).value;
    return {
      open: !document.getElementById("export-modal")!.hidden,
      from: v("exp-from"),
      to: v("exp-to"),
      scale: v("exp-scale"),
      bg: v("exp-bg"),
      progressShown: !document.getElementById("exp-progress")!.hidden,
      progressText: document.getElementById("exp-progress-text")!.textContent,
      runEnabled: !(document.getElementById("exp-run-btn") as HTMLButtonElement).disabled,
      active: [...document.querySelectorAll(".exp-format.active")].map((b) => b.id),
      format: (window as unknown as { _exportFormat: string })._exportFormat,
    };
  });
}

/** Opens the dialog, sets the range and format, presses "Exportar" and returns the file handed over. */
async function exportRun(
  range: [number, number],
  format: "pdf" | "png" | "jpg",
  options: { dpi?: string; bg?: string } = {},
): Promise<{ download: Download; bytes: Buffer }> {
  await call("openExportModal");
  await app.page.fill("#exp-from", String(range[0]));
  await app.page.fill("#exp-to", String(range[1]));
  await app.page.selectOption("#exp-scale", options.dpi ?? "300");
  await app.page.selectOption("#exp-bg", options.bg ?? "true");
  await app.page.click(`#exp-btn-${format}`);
  const [download] = await Promise.all([
    app.page.waitForEvent("download", { timeout: 300_000 }),
    app.page.click("#exp-run-btn"),
  ]);
  const path = await download.path();
  return { download, bytes: await readFile(path) };
}

/** Page boxes of a PDF written by the PDF writer, in points, in page order. */
function pdfPages(bytes: Buffer): { width: number; height: number }[] {
  const text = bytes.toString("latin1");
  const pages = text.match(/\/Type \/Page\b(?!s)/g) ?? [];
  const boxes = [...text.matchAll(/\/MediaBox \[([^\]]+)\]/g)].map((m) => {
    const [x0, y0, x1, y1] = m[1].trim().split(/\s+/).map(Number);
    return { width: x1 - x0, height: y1 - y0 };
  });
  assert.equal(boxes.length, pages.length, "one box per page");
  return boxes;
}

/** Size of a PNG from its header. */
function pngSize(bytes: Uint8Array): [number, number] {
  const b = Buffer.from(bytes);
  assert.equal(b.subarray(1, 4).toString("latin1"), "PNG");
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

const MM_IN_PT = 72 / 25.4;

test("the dialog opens with sheet 1, the series' sheet count and PDF; keeps resolution and background", async () => {
  await loadDesign(app, []);
  const alertsBefore = (await app.alerts()).length;
  await call("openExportModal");
  assert.deepEqual(await newAlerts(alertsBefore), [
    "No hay etiquetas en el proyecto para exportar.",
  ]);
  assert.equal((await fields()).open, false);

  await loadDesign(app, [
    label("text", 1, { varData: "a\nb" }),
    label("num", 2, { from: 1, to: 100, increment: 2 }),
    label("num", 3, { from: 1, to: 10, increment: 1 }),
  ]);
  await call("openExportModal");
  await app.page.fill("#exp-from", "7");
  await app.page.selectOption("#exp-scale", "600");
  await app.page.selectOption("#exp-bg", "false");
  await call("setExportFormat", "jpg");
  assert.deepEqual((await fields()).active, ["exp-btn-jpg"]);
  await call("closeExportModal");

  await call("openExportModal");
  const f = await fields();
  assert.equal(f.open, true);
  assert.equal(f.from, "1");
  assert.equal(f.to, "51");
  assert.equal(f.scale, "600");
  assert.equal(f.bg, "false");
  assert.equal(f.format, "pdf");
  assert.deepEqual(f.active, ["exp-btn-pdf"]);
  assert.equal(f.progressShown, false);
  assert.equal(f.runEnabled, true);

  await loadDesign(app, [label("text", 1), label("image", 2)]);
  await call("openExportModal");
  assert.equal((await fields()).to, "1");
  await call("closeExportModal");
});

test("a range of more than 500 sheets, or one ending before it starts, is refused and nothing runs", async () => {
  await loadDesign(app, [label("num", 1)]);
  let downloads = 0;
  const count = () => downloads++;
  app.page.on("download", count);
  for (const [from, to] of [
    ["1", "501"],
    ["10", "5"],
  ]) {
    await call("openExportModal");
    await app.page.fill("#exp-from", from);
    await app.page.fill("#exp-to", to);
    const alertsBefore = (await app.alerts()).length;
    await call("runExport");
    assert.deepEqual(await newAlerts(alertsBefore), ["El rango debe estar entre 1 y 500 hojas."]);
    const f = await fields();
    assert.equal(f.open, true);
    assert.equal(f.progressShown, false);
    assert.equal(f.runEnabled, true);
    assert.deepEqual([f.from, f.to], [from, to], "the dialog keeps its values");
  }
  app.page.off("download", count);
  assert.equal(downloads, 0);
  await call("closeExportModal");
});

test("one PNG sheet is one image named after the project, at the sheet's size; the dialog closes", async () => {
  await loadDesign(app, [label("num", 1, { x: 100, y: 100 })], { name: "Rifa" });
  const { download, bytes } = await exportRun([3, 3], "png");
  assert.equal(download.suggestedFilename(), "Rifa.png");
  assert.deepEqual(pngSize(bytes), [2481, 3509]);
  assert.equal((await fields()).progressText, "¡Listo!");
  await app.page.waitForFunction(() => document.getElementById("export-modal")!.hidden);
  assert.equal((await fields()).runEnabled, false, "stays disabled until the dialog opens again");
});

test("sheets 9998 to 10001 as PNG give a ZIP of a folder with entries _9998 … _10001, deflated", async () => {
  // A small page keeps the run short; names and count do not depend on the size.
  await loadDesign(app, [label("num", 1, { x: 10, y: 10, from: 1, increment: 1 })], {
    name: "Rifa",
    canvasW: 200,
    canvasH: 150,
  });
  const { download, bytes } = await exportRun([9998, 10001], "png");
  assert.equal(download.suggestedFilename(), "Rifa_9998-10001.zip");
  const zip = await JSZip.loadAsync(bytes);
  const entries = Object.keys(zip.files).filter((n) => !zip.files[n].dir);
  assert.deepEqual(entries, [
    "Rifa/Rifa_9998.png",
    "Rifa/Rifa_9999.png",
    "Rifa/Rifa_10000.png",
    "Rifa/Rifa_10001.png",
  ]);
  const images = await Promise.all(entries.map((n) => zip.files[n].async("uint8array")));
  for (const image of images) assert.deepEqual(pngSize(image), [625, 469]);
  assert.notDeepEqual(images[0], images[1], "each sheet shows its own number");
  // Every local entry header names method 8, DEFLATE.
  let at = bytes.indexOf("PK\u0003\u0004", 0, "latin1");
  let headers = 0;
  while (at >= 0) {
    const name = bytes.subarray(at + 30, at + 30 + bytes.readUInt16LE(at + 26)).toString();
    if (!name.endsWith("/")) assert.equal(bytes.readUInt16LE(at + 8), 8, name);
    headers++;
    at = bytes.indexOf("PK\u0003\u0004", at + 4, "latin1");
  }
  assert.ok(headers >= 4);
  assert.equal((await fields()).progressText, "✓ ZIP listo — 4 imágenes");
});

test("an A4 page gives portrait PDF pages of 210 × 297 mm holding the sheet at full size", async () => {
  await loadDesign(
    app,
    [label("num", 1, { x: 100, y: 100 }), label("barcode", 2, { x: 100, y: 300 })],
    {
      name: "Rifa",
    },
  );
  const { download, bytes } = await exportRun([1, 3], "pdf");
  assert.equal(download.suggestedFilename(), "Rifa.pdf");
  const pages = pdfPages(bytes);
  assert.equal(pages.length, 3);
  for (const p of pages) {
    assert.ok(Math.abs(p.width - 210 * MM_IN_PT) < 0.01, `width ${p.width}`);
    assert.ok(Math.abs(p.height - 297 * MM_IN_PT) < 0.01, `height ${p.height}`);
  }
  const images = [...bytes.toString("latin1").matchAll(/\/Width (\d+)\s*\/Height (\d+)/g)];
  assert.ok(images.length >= 1);
  for (const m of images) assert.deepEqual([Number(m[1]), Number(m[2])], [2481, 3509]);
  assert.match(bytes.toString("latin1"), /\/DCTDecode/);
});

test("a page wider than tall gives landscape PDF pages", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Apaisado", canvasW: 400, canvasH: 200 });
  const { bytes } = await exportRun([1, 2], "pdf");
  const pages = pdfPages(bytes);
  assert.equal(pages.length, 2);
  for (const p of pages) {
    assert.ok(Math.abs(p.width - 106 * MM_IN_PT) < 0.01, `width ${p.width}`);
    assert.ok(Math.abs(p.height - 53 * MM_IN_PT) < 0.01, `height ${p.height}`);
  }
});

test("file names come from the project name: Sin título.pdf, and velumo.pdf without one", async () => {
  await loadDesign(app, [label("num", 1)], { canvasW: 100, canvasH: 100 });
  const cases: [string, string][] = [
    ["Sin título", "Sin título.pdf"],
    ["", "velumo.pdf"],
  ];
  for (const [name, file] of cases) {
    await app.page.evaluate((n) => {
      (window as unknown as { currentProjectName: string }).currentProjectName = n;
    }, name);
    const { download } = await exportRun([1, 1], "pdf");
    assert.equal(download.suggestedFilename(), file);
  }
});

test("after an export the project record is unchanged", async () => {
  await loadDesign(
    app,
    [
      label("num", 1, { x: 20, y: 20, increment: 0 }),
      label("text", 2, { x: 20, y: 60, varData: "A\nB" }),
      label("qr", 3, { x: 20, y: 100, qrSize: 40 }),
      label("statictext", 4, { x: 20, y: 150 }),
    ],
    { canvasW: 300, canvasH: 300 },
  );
  const record = () =>
    app.page.evaluate(() => {
      const { ts: _ts, ...rest } = (
        window as unknown as { getProjectData(): Record<string, unknown> }
      ).getProjectData();
      return rest;
    });
  const before = await record();
  await exportRun([1, 3], "jpg");
  assert.deepEqual(await record(), before);
});

test("a sheet too large to draw fails with the reason, hands over nothing and lets the user retry", async () => {
  // 12000 page px at 300 DPI would be 37500 pixels wide, beyond any drawing surface.
  await loadDesign(app, [label("num", 1)], { canvasW: 12000, canvasH: 200 });
  await call("openExportModal");
  let downloads = 0;
  const count = () => downloads++;
  app.page.on("download", count);
  const alertsBefore = (await app.alerts()).length;
  await call("runExport");
  app.page.off("download", count);
  const alerts = await newAlerts(alertsBefore);
  assert.equal(alerts.length, 1);
  assert.match(alerts[0], /^Error al exportar: la hoja mediría 37500 × 625 píxeles/);
  const f = await fields();
  assert.equal(f.open, true);
  assert.equal(f.progressShown, true);
  assert.equal(f.runEnabled, true);
  assert.equal(downloads, 0);
  await call("closeExportModal");
});

test("Cancelar during a run closes the dialog; the run goes on and hands over its file", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Rifa", canvasW: 200, canvasH: 200 });
  await call("openExportModal");
  await app.page.fill("#exp-to", "3");
  const [download] = await Promise.all([
    app.page.waitForEvent("download", { timeout: 300_000 }),
    app.page.evaluate(() => {
      const w = window as unknown as PageGlobals;
      const running = w.runExport();
      w.closeExportModal();
      return running;
    }),
  ]);
  assert.equal((await fields()).open, false);
  assert.equal(download.suggestedFilename(), "Rifa.pdf");
  assert.equal(pdfPages(await readFile(await download.path())).length, 3);
});

test("the progress shows each sheet, then the writing of the file", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Rifa", canvasW: 120, canvasH: 120 });
  const watch = () =>
    app.page.evaluate(() => {
      const w = window as unknown as { __progress: string[] };
      w.__progress = [];
      const text = document.getElementById("exp-progress-text")!;
      new MutationObserver(() => w.__progress.push(text.textContent ?? "")).observe(text, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
  const seen = () =>
    app.page.evaluate(() => (window as unknown as { __progress: string[] }).__progress);

  await watch();
  const zip = await exportRun([1, 2], "png");
  const zipTexts = await seen();
  // Opening the dialog puts back the first text; then each sheet, then the archive.
  assert.deepEqual(zipTexts.slice(0, 4), [
    "Procesando…",
    "Procesando hoja 1 de 2…",
    "Procesando hoja 2 de 2…",
    "Comprimiendo ZIP…",
  ]);
  assert.match(zipTexts[4], /^Comprimiendo… \d+%$/);
  assert.equal(zipTexts.at(-1), "✓ ZIP listo — 2 imágenes");
  const entries = Object.keys((await JSZip.loadAsync(zip.bytes)).files).filter(
    (n) => !n.endsWith("/"),
  );
  assert.deepEqual(entries, ["Rifa/Rifa_0001.png", "Rifa/Rifa_0002.png"]);

  await watch();
  await exportRun([4, 5], "pdf");
  assert.deepEqual(
    (await seen()).filter((t, i, all) => all.indexOf(t) === i),
    ["Procesando…", "Procesando hoja 4 de 5…", "Procesando hoja 5 de 5…", "Descargando PDF…"],
  );
});

test("each sheet of a run starts on a white page: nothing of the sheet before shows through", async () => {
  await loadDesign(
    app,
    [label("text", 1, { x: 5, y: 5, color: "#ff0000", varData: "WWWWWWWW\n." })],
    {
      name: "Limpio",
      canvasW: 150,
      canvasH: 60,
    },
  );
  const zip = await JSZip.loadAsync((await exportRun([1, 2], "png")).bytes);
  const second = await zip.files["Limpio/Limpio_0002.png"].async("nodebuffer");
  const alone = (await exportRun([2, 2], "png")).bytes;
  assert.ok(second.equals(alone), "sheet 2 of the run is sheet 2 drawn on its own");
});
