// The export dialog and its runs in a real page, against a scripted output engine: the save dialog
// first, then the sheet layouts in batches, progress, cancelling, failures and the file's place.
import { after, before, beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App, type CommandHandler } from "./harness.ts";
import { label, loadDesign } from "./export-helpers.ts";

type Item = { kind: string; text?: string; id?: string; items?: Item[] };
type Layout = { sheet: number; entryName?: string; items: Item[] };

/** What the scripted engine was asked, and how it answers; reset before each test. */
interface Engine {
  target: string | null;
  jobs: Record<string, unknown>[];
  batches: Layout[][];
  cancelled: string[];
  finished: string[];
  /** Calls of output_add_sheets under way at once, at most. */
  mostAtOnce: number;
  atOnce: number;
  addDelayMs: number;
  addFailure: string | null;
  /** When the batch being written began, for the progress the engine reports meanwhile. */
  batchStartedAt: number | null;
}

let engine: Engine;
function freshEngine(): Engine {
  return {
    target: "/home/ana/Documentos/Rifa.pdf",
    jobs: [],
    batches: [],
    cancelled: [],
    finished: [],
    mostAtOnce: 0,
    atOnce: 0,
    addDelayMs: 0,
    addFailure: null,
    batchStartedAt: null,
  };
}

const written = () => engine.batches.reduce((n, b) => n + b.length, 0);

const host: Record<string, CommandHandler> = {
  output_choose_target: () => engine.target,
  output_start: (args) => {
    engine.jobs.push({ target: args.target, ...(args.job as Record<string, unknown>) });
    return { job: `job-${engine.jobs.length}` };
  },
  output_add_sheets: async (args) => {
    engine.atOnce++;
    engine.mostAtOnce = Math.max(engine.mostAtOnce, engine.atOnce);
    try {
      engine.batchStartedAt = Date.now();
      await new Promise((r) => setTimeout(r, engine.addDelayMs));
      if (engine.addFailure) throw engine.addFailure;
      // As the host's command table checks it: the layouts themselves, not a text of them.
      if (!Array.isArray(args.sheets))
        throw "El argumento 'sheets' de output_add_sheets debe ser una lista";
      engine.batches.push(args.sheets as Layout[]);
      return { written: written() };
    } finally {
      engine.atOnce--;
      engine.batchStartedAt = null;
    }
  },
  // Sheets of the batch under way come out evenly over its time.
  output_progress: () => {
    const started = engine.batchStartedAt;
    const perSheet = engine.addDelayMs / 25;
    const inBatch =
      started === null || !perSheet ? 0 : Math.floor((Date.now() - started) / perSheet);
    return { written: written() + Math.min(inBatch, 24) };
  },
  output_finish: (args) => {
    engine.finished.push(String(args.job));
    return { path: engine.target, bytes: 1234 };
  },
  output_cancel: (args) => {
    engine.cancelled.push(String(args.job));
    return null;
  },
};

let app: App;
before(async () => {
  engine = freshEngine();
  app = await openApp({ host });
});
beforeEach(() => {
  engine = freshEngine();
  app.calls.length = 0;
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
      closeText: document.getElementById("exp-close-btn")!.textContent,
      formats: [...document.querySelectorAll(".exp-format")].map((b) => b.textContent),
      active: [...document.querySelectorAll(".exp-format.active")].map((b) => b.id),
      format: (window as unknown as { _exportFormat: string })._exportFormat,
    };
  });
}

/** Opens the dialog, sets range, format and options, and presses "Exportar"; resolves when the run ends. */
async function exportRun(
  range: [number, number],
  format: "pdf" | "vector-pdf" | "png" | "jpg",
  options: { dpi?: string; bg?: string } = {},
): Promise<void> {
  await call("openExportModal");
  await app.page.fill("#exp-from", String(range[0]));
  await app.page.fill("#exp-to", String(range[1]));
  await app.page.click(`#exp-btn-${format === "vector-pdf" ? "vector" : format}`);
  // The vector PDF has no resolution to choose.
  if (format !== "vector-pdf") await app.page.selectOption("#exp-scale", options.dpi ?? "300");
  await app.page.selectOption("#exp-bg", options.bg ?? "true");
  await call("runExport");
}

function commandsCalled(): string[] {
  return app.calls.map((c) => c.command).filter((c) => c.startsWith("output_"));
}

function textsOf(items: Item[]): string[] {
  return items.flatMap((i) => (i.kind === "text" ? [i.text!] : i.items ? textsOf(i.items) : []));
}

test("the dialog offers PDF, PDF vectorial, PNG and JPG; opens with sheet 1, the series' count and the last format", async () => {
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
  ]);
  await call("openExportModal");
  await app.page.fill("#exp-from", "7");
  await app.page.selectOption("#exp-scale", "600");
  await app.page.selectOption("#exp-bg", "false");
  await app.page.click("#exp-btn-vector");
  assert.deepEqual((await fields()).active, ["exp-btn-vector"]);
  await call("closeExportModal");

  await call("openExportModal");
  const f = await fields();
  assert.deepEqual(f.formats, ["PDF", "PDF vectorial", "PNG", "JPG"]);
  assert.deepEqual(
    [f.open, f.from, f.to, f.scale, f.bg, f.format, f.progressShown, f.runEnabled],
    [true, "1", "51", "600", "false", "vector-pdf", false, true],
  );
  assert.deepEqual(f.active, ["exp-btn-vector"]);
  // The vector PDF has no resolution; the formats drawn as pictures offer it again.
  const resolutionShown = () => app.page.locator("#exp-scale").isVisible();
  assert.equal(await resolutionShown(), false);
  await app.page.click("#exp-btn-png");
  assert.equal(await resolutionShown(), true);
  await app.page.click("#exp-btn-pdf");
  assert.deepEqual([(await fields()).active, await resolutionShown()], [["exp-btn-pdf"], true]);
  await call("closeExportModal");
});

test("the dialog warns, before the run, of codes the chosen resolution draws too fine to read", async () => {
  await loadDesign(app, [
    label("barcode", 1, { name: "Código", bcWidth: 0.5 }),
    label("qr", 2, { name: "QR", qrSize: 80 }),
  ]);
  const warning = () =>
    app.page.evaluate(() => {
      const note = document.getElementById("exp-symbols-warning")!;
      return note.hidden ? null : note.textContent;
    });
  const at300 =
    "A 300 DPI, no se va a poder leer: «Código» (barras de 1,5 píxeles). " +
    "Hacen falta 2 píxeles como mínimo: subí la resolución o agrandá el código.";
  await call("openExportModal");
  // The resolution is offered for the formats drawn as pictures only.
  await app.page.click("#exp-btn-pdf");
  await app.page.selectOption("#exp-scale", "300");
  assert.equal(await warning(), at300);
  await app.page.selectOption("#exp-scale", "600");
  assert.equal(await warning(), null, "at 600 DPI the bars are 3 pixels wide");
  await app.page.click("#exp-btn-vector");
  assert.equal(
    await warning(),
    "Impreso a 300 DPI, no se va a poder leer: «Código» (barras de 1,5 píxeles). " +
      "Hacen falta 2 píxeles como mínimo: agrandá el código.",
  );
  await app.page.click("#exp-btn-pdf");
  await app.page.selectOption("#exp-scale", "300");
  await call("closeExportModal");
  // Opened again on the remembered PDF at 300 DPI, the warning is there from the start.
  await call("openExportModal");
  assert.equal(await warning(), at300);
  await call("closeExportModal");

  await loadDesign(app, [label("barcode", 1, { bcWidth: 1 })]);
  await call("openExportModal");
  assert.equal(await warning(), null, "the panel's narrowest bar reads at 300 DPI");
  await call("closeExportModal");
});

test("a range the format does not take is refused before the save dialog", async () => {
  await loadDesign(app, [label("num", 1)]);
  const cases: [string, string, string, string][] = [
    [
      "pdf",
      "1",
      "501",
      "No se puede exportar de la hoja 1 a la 501: son 501 hojas y un archivo de este formato admite como máximo 500.",
    ],
    [
      "png",
      "10",
      "5",
      "No se puede exportar de la hoja 10 a la 5: la primera hoja es posterior a la última.",
    ],
    [
      "vector-pdf",
      "1",
      "100001",
      "No se puede exportar de la hoja 1 a la 100001: son 100.001 hojas y un PDF vectorial admite como máximo 100.000.",
    ],
  ];
  for (const [format, from, to, message] of cases) {
    await call("openExportModal");
    await app.page.click(`#exp-btn-${format === "vector-pdf" ? "vector" : format}`);
    await app.page.fill("#exp-from", from);
    await app.page.fill("#exp-to", to);
    const alertsBefore = (await app.alerts()).length;
    await call("runExport");
    assert.deepEqual(await newAlerts(alertsBefore), [message]);
    const f = await fields();
    assert.deepEqual([f.open, f.progressShown, f.runEnabled], [true, false, true]);
    assert.deepEqual([f.from, f.to], [from, to], "the dialog keeps its values");
  }
  assert.deepEqual(commandsCalled(), []);
  await call("closeExportModal");
});

test("the save dialog comes first, named as the file will be; cancelling it does nothing", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Rifa" });
  const cases: [string, [number, number], string, string][] = [
    ["pdf", [1, 3], "pdf", "Rifa.pdf"],
    ["vector-pdf", [1, 3], "pdf", "Rifa.pdf"],
    ["png", [3, 3], "png", "Rifa.png"],
    ["jpg", [1, 50], "zip", "Rifa_1-50.zip"],
  ];
  for (const [format, range, kind, defaultName] of cases) {
    engine.target = null;
    app.calls.length = 0;
    await exportRun(range, format as "pdf");
    // Measuring the design's texts is no output: the save dialog is the only output command.
    assert.deepEqual(
      app.calls.filter((c) => c.command !== "measure_texts").map((c) => [c.command, c.args]),
      [["output_choose_target", { defaultName, kind }]],
    );
    const f = await fields();
    assert.deepEqual([f.open, f.progressShown, f.runEnabled], [true, false, true], format);
  }
  await call("closeExportModal");
});

test("a vector PDF run sends every sheet's layout in order, in batches, two calls at a time at most", async () => {
  await loadDesign(app, [label("num", 1, { x: 50, y: 60, from: 1, digits: 4 })], {
    name: "Rifa",
  });
  engine.addDelayMs = 30;
  await exportRun([11, 70], "vector-pdf", { bg: "false" });
  assert.deepEqual(commandsCalled(), [
    "output_choose_target",
    "output_start",
    "output_add_sheets",
    "output_add_sheets",
    "output_add_sheets",
    "output_finish",
  ]);
  const [job] = engine.jobs;
  assert.equal(job.target, "/home/ana/Documentos/Rifa.pdf");
  assert.deepEqual(
    [
      job.format,
      job.container,
      job.pageWidthPx,
      job.pageHeightPx,
      job.pageWidthMm,
      job.pageHeightMm,
    ],
    ["vector-pdf", "file", 794, 1123, 210, 297],
  );
  assert.deepEqual([job.sheetCount, job.background, job.pictures], [60, null, {}]);
  assert.deepEqual(
    engine.batches.map((b) => b.length),
    [25, 25, 10],
  );
  const sheets = engine.batches.flat();
  assert.deepEqual(
    sheets.map((s) => s.sheet),
    Array.from({ length: 60 }, (_, k) => 10 + k),
  );
  assert.deepEqual(textsOf(sheets[0].items), ["0011"]);
  assert.deepEqual(textsOf(sheets[59].items), ["0070"]);
  // The host reads one batch while it paints the other; a third waits for the first answer.
  assert.equal(engine.mostAtOnce, 2);
  const f = await fields();
  assert.equal(f.progressText, "✓ Guardado en /home/ana/Documentos/Rifa.pdf");
  assert.equal(f.closeText, "Cerrar");
  assert.equal(f.open, true, "the dialog stays to say where the file went");
  assert.equal(f.runEnabled, false, "until the dialog is opened again");
  await call("closeExportModal");
});

test("a ZIP run names each image within the project's folder and sends the raster settings", async () => {
  await loadDesign(app, [label("num", 1, { x: 10, y: 10 })], { name: "Rifa" });
  engine.target = "/tmp/Rifa_9998-10001.zip";
  await exportRun([9998, 10001], "png", { dpi: "600" });
  const [job] = engine.jobs;
  assert.deepEqual(
    [job.format, job.container, job.zipFolder, job.dpi, job.scale, job.jpegQuality],
    ["png", "zip", "Rifa", 600, 6.25, 95],
  );
  assert.deepEqual(
    engine.batches.flat().map((s) => s.entryName),
    ["Rifa_9998.png", "Rifa_9999.png", "Rifa_10000.png", "Rifa_10001.png"],
  );
  assert.equal((await fields()).progressText, "✓ Guardado en /tmp/Rifa_9998-10001.zip");
  await call("closeExportModal");
});

test("the background and the labels' pictures go to the engine once; sheets refer to them", async () => {
  const red = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 30;
    c.height = 20;
    const ctx = c.getContext("2d")!;
    ctx.fillStyle = "#f00";
    ctx.fillRect(0, 0, 30, 20);
    return c.toDataURL("image/png");
  });
  await loadDesign(app, [label("image", 1, { imgSrc: red, x: 10, y: 10 })], { name: "Fondo" });
  await app.page.evaluate(() => {
    const w = window as unknown as Record<string, unknown>;
    const picture = document.createElement("canvas");
    picture.width = 4000;
    picture.height = 5657;
    w.bgImage = picture;
    w.bgNaturalW = 4000;
    w.bgNaturalH = 5657;
  });
  await exportRun([1, 2], "pdf");
  const [job] = engine.jobs as { pictures: Record<string, string>; [k: string]: unknown }[];
  assert.deepEqual(job.background, { kind: "picture", id: "bg" });
  assert.deepEqual(Object.keys(job.pictures).sort(), ["bg", "p1"]);
  assert.equal(job.pictures.p1, red);
  assert.match(job.pictures.bg, /^data:image\/png;base64,/);
  assert.equal(job.scale, 4000 / 794, "the background's density raises the scale");
  for (const sheet of engine.batches.flat()) {
    assert.equal(sheet.items[0].kind, "background");
    assert.equal(sheet.items[1].items![0].id, "p1");
  }

  engine = freshEngine();
  await exportRun([1, 1], "pdf", { bg: "false" });
  assert.equal(engine.jobs[0].background, null);
  assert.notEqual(engine.batches[0][0].items[0].kind, "background");
  await call("closeExportModal");
  await app.page.evaluate(() => {
    const w = window as unknown as Record<string, unknown>;
    w.bgImage = null;
    w.bgNaturalW = 0;
    w.bgNaturalH = 0;
  });
});

test("a label picture that cannot be decoded stops the run before it starts, naming the label", async () => {
  // A PNG signature and nothing after it: the data URL is well formed, the picture is not.
  const broken = "data:image/png;base64,iVBORw0KGgoAAAAA";
  await loadDesign(
    app,
    [
      label("num", 1),
      label("image", 2, { name: "Logo del cliente", imgSrc: broken, x: 10, y: 10 }),
    ],
    { name: "Rifa" },
  );
  const alertsBefore = (await app.alerts()).length;
  await exportRun([1, 3], "pdf");
  assert.deepEqual(await newAlerts(alertsBefore), [
    "Error al exportar: la imagen de la etiqueta «Logo del cliente» no se puede leer (el archivo " +
      "está dañado o incompleto). Cargala de nuevo o borrá la etiqueta",
  ]);
  assert.deepEqual(commandsCalled(), ["output_choose_target"], "no file was started");
  const f = await fields();
  assert.deepEqual([f.open, f.runEnabled], [true, true]);
  await call("closeExportModal");
});

test("Cancelar during a run stops it through the engine: nothing is finished, the dialog closes", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Rifa" });
  engine.addDelayMs = 200;
  await call("openExportModal");
  await app.page.click("#exp-btn-vector");
  await app.page.fill("#exp-to", "200");
  const running = call("runExport");
  await app.page.waitForFunction(() =>
    /Procesando hoja/.test(document.getElementById("exp-progress-text")!.textContent ?? ""),
  );
  await app.page.click("#exp-close-btn");
  await running;
  assert.equal((await fields()).open, false);
  assert.deepEqual(engine.cancelled, ["job-1"]);
  assert.deepEqual(engine.finished, []);
  assert.ok(written() < 200, `stopped early (${written()} sheets written)`);
});

test("a failure of the engine shows its message, drops the file and lets the user try again", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Rifa" });
  engine.addFailure =
    "No se pudo escribir '/media/usb/Rifa.pdf': No queda espacio libre en el dispositivo";
  const alertsBefore = (await app.alerts()).length;
  await exportRun([1, 80], "pdf");
  assert.deepEqual(await newAlerts(alertsBefore), [
    "Error al exportar: No se pudo escribir '/media/usb/Rifa.pdf': No queda espacio libre en el dispositivo",
  ]);
  assert.deepEqual(engine.cancelled, ["job-1"]);
  assert.deepEqual(engine.finished, []);
  const f = await fields();
  assert.deepEqual([f.open, f.runEnabled], [true, true]);
  await call("closeExportModal");
});

/** Starts keeping every text the progress shows, in order; read them with progressTexts. */
async function watchProgressText(): Promise<void> {
  await app.page.evaluate(() => {
    const w = window as unknown as { __progress: string[] };
    w.__progress = [];
    const text = document.getElementById("exp-progress-text")!;
    new MutationObserver(() => w.__progress.push(text.textContent ?? "")).observe(text, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
}

function progressTexts(): Promise<string[]> {
  return app.page.evaluate(() => (window as unknown as { __progress: string[] }).__progress);
}

test("the progress counts the sheets written and, once it has a pace, the time left", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Rifa" });
  engine.addDelayMs = 50;
  await watchProgressText();
  const started = Date.now();
  await exportRun([1, 60], "vector-pdf");
  const elapsed = Date.now() - started;
  const seen = await progressTexts();
  const sheets = seen.filter((t) => t.startsWith("Procesando hoja"));
  assert.equal(sheets[0], "Procesando hoja 1 de 60…");
  assert.match(sheets[1], /^Procesando hoja 26 de 60… · faltan \d+ s$/);
  // Each change repaints the window: batches written within a second of the last change shown
  // are not shown, the last sheet always is.
  if (elapsed < 900)
    assert.ok(!sheets.some((t) => t.startsWith("Procesando hoja 51 ")), `${sheets}`);
  assert.equal(sheets.at(-1), "Procesando hoja 60 de 60…");
  assert.deepEqual(seen.slice(-2), [
    "Terminando el archivo…",
    "✓ Guardado en /home/ana/Documentos/Rifa.pdf",
  ]);
  await call("closeExportModal");
});

test("a batch of slow sheets shows each sheet as the engine writes it, not only the batch's end", async () => {
  await loadDesign(app, [label("num", 1)], { name: "Rifa" });
  // One batch of 25 sheets taking 5 s, as 600-DPI sheets do.
  engine.addDelayMs = 5000;
  await watchProgressText();
  await exportRun([1, 25], "png", { dpi: "600" });
  const seen = await progressTexts();
  const sheets = seen
    .map((t) => /^Procesando hoja (\d+) de 25…/.exec(t)?.[1])
    .filter((n): n is string => n !== undefined)
    .map(Number);
  const during = sheets.filter((n) => n > 1 && n < 25);
  assert.ok(during.length >= 2, `the text moved while the batch was written: ${seen}`);
  assert.deepEqual(
    during,
    [...during].sort((a, b) => a - b),
    "it never goes back",
  );
  assert.equal(seen.at(-1), "✓ Guardado en /home/ana/Documentos/Rifa.pdf");
  await call("closeExportModal");
});

test("file names come from the project name: Sin título.pdf, and velumo.pdf without one", async () => {
  await loadDesign(app, [label("num", 1)], { canvasW: 100, canvasH: 100 });
  for (const [name, file] of [
    ["Sin título", "Sin título.pdf"],
    ["", "velumo.pdf"],
  ]) {
    app.calls.length = 0;
    engine.target = null;
    await app.page.evaluate((n) => {
      (window as unknown as { currentProjectName: string }).currentProjectName = n;
    }, name);
    await exportRun([1, 1], "pdf");
    const chosen = app.calls.find((c) => c.command === "output_choose_target");
    assert.equal(chosen?.args.defaultName, file);
  }
  await call("closeExportModal");
});

test("after an export the project record is unchanged", async () => {
  await loadDesign(
    app,
    [
      label("num", 1, { x: 20, y: 20, increment: 0 }),
      label("text", 2, { x: 20, y: 60, varData: "A\nB" }),
      label("qr", 3, { x: 20, y: 100, qrSize: 40 }),
      label("barcode", 4, { x: 20, y: 150 }),
      label("statictext", 5, { x: 20, y: 250 }),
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
  assert.equal(engine.finished.length, 1);
  assert.deepEqual(await record(), before);
  await call("closeExportModal");
});
