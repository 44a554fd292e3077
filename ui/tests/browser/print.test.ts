// The print run in a real page against a scripted host: the dialog's preset and printer, the job
// and the sheet layouts handed to the host, progress while the system's dialog is open, stopping,
// and printer calibration.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App, type CommandCall } from "./harness.ts";
import type { PrintJob } from "../../src/output/job.ts";

/** What the scripted host answers; tests change it. */
interface HostScript {
  printers: string[];
  proposed: string;
  /** The state each batch is answered with, by batch number from 0 ("printing" past the list). */
  states: string[];
  /** What print_finish answers, or a text to fail with. */
  finish: unknown;
  /** Resolves print_add_sheets calls once set (to hold a run midway). */
  hold: Promise<void> | null;
}

const script: HostScript = fresh();
function fresh(): HostScript {
  return {
    printers: ["Oficina", "Depósito"],
    proposed: "Depósito",
    states: [],
    finish: { printer: "Depósito", pages: 1, correction: {} },
    hold: null,
  };
}

let app: App;
let batches = 0;
before(async () => {
  app = await openApp({
    host: {
      print_printers: () => ({ printers: script.printers, proposed: script.proposed }),
      print_start: () => {
        batches = 0;
        return { job: "print-1" };
      },
      print_add_sheets: async (args) => {
        if (script.hold) await script.hold;
        const state = script.states[batches++] ?? "printing";
        const received = app.calls
          .filter((c) => c.command === "print_add_sheets")
          .reduce((n, c) => n + (c.args.sheets as unknown[]).length, 0);
        return { received, state, printer: "" };
      },
      print_finish: () => {
        if (typeof script.finish === "string") throw script.finish;
        return script.finish;
      },
      print_cancel: () => null,
    },
  });
});
afterEach(async () => {
  Object.assign(script, fresh());
  app.calls.length = 0;
  await app.page.evaluate(() => {
    localStorage.removeItem("vl_printer_calibration");
    (window as any).closeCalibrationModal();
    (window as any).closePrintModal();
  });
});
after(async () => {
  await app.close();
  await shutdown();
});

type Fields = { from?: string; to?: string; copies?: string; printBg?: string };

let nextId = 1;
/** A label record with the series defaults; stored records may leave fields out, so tests do too. */
function label(type: string, fields: Record<string, unknown> = {}) {
  const id = nextId++;
  return {
    id,
    type,
    name: `${type} ${id}`,
    x: 40,
    y: 40,
    from: 1,
    to: 100,
    increment: 1,
    digits: 3,
    padChar: "0",
    ...fields,
  };
}

async function load(labels: unknown[], extra: Record<string, unknown> = {}): Promise<void> {
  await app.page.evaluate(
    async (record) => {
      await (window as any).applyProjectData(record);
    },
    { v: 2, name: "Prueba", labels, canvasW: 794, canvasH: 1123, ...extra },
  );
}

async function setFields(fields: Fields): Promise<void> {
  await app.page.evaluate((f) => {
    const set = (id: string, v: string | undefined) => {
      if (v !== undefined) (document.getElementById(id) as HTMLInputElement).value = v;
    };
    set("p-from", f.from);
    set("p-to", f.to);
    set("p-copies", f.copies);
    set("p-printbg", f.printBg);
  }, fields);
}

const callsOf = (command: string): CommandCall[] => app.calls.filter((c) => c.command === command);

interface Item {
  kind: string;
  text?: string;
  items?: Item[];
}
/** The texts a sheet layout draws, in drawing order. */
function texts(items: Item[]): string[] {
  return items.flatMap((item) =>
    item.kind === "text" ? [item.text!] : item.kind === "group" ? texts(item.items!) : [],
  );
}

/** The sheets handed to the host, in order. */
function sentSheets(): { sheet: number; items: Item[] }[] {
  return callsOf("print_add_sheets").flatMap(
    (c) => c.args.sheets as { sheet: number; items: Item[] }[],
  );
}

/** Opens the dialog, types `fields`, presses "Imprimir" and waits until the run is over. */
async function print(fields: Fields): Promise<void> {
  await app.page.evaluate(() => (window as any).openPrintModal());
  await app.page.waitForFunction(
    () => (document.getElementById("p-printer") as HTMLSelectElement).options.length > 1,
  );
  await setFields({ printBg: "1", copies: "1", ...fields });
  await app.page.evaluate(() => (window as any).doPrint());
}

const progressText = () =>
  app.page.evaluate(() => document.getElementById("p-progress-text")!.textContent);

test('"Hasta hoja" takes the first series label\'s `to`; the other fields keep their values', async () => {
  const cases: [string, unknown[], string][] = [
    ["numbering label", [label("text"), label("num", { to: 250 }), label("qr", { to: 9 })], "250"],
    ["barcode first", [label("barcode", { to: 30 }), label("num", { to: 250 })], "30"],
    ["qr first", [label("image"), label("qr", { from: 101, to: 200 })], "200"],
    ["no series label", [label("text", { varData: "a" })], "77"],
  ];
  for (const [name, labels, expected] of cases) {
    await load(labels);
    await setFields({ from: "7", to: "77", copies: "3", printBg: "0" });
    await app.page.evaluate(() => (window as any).openPrintModal());
    const shown = await app.page.evaluate(() => ({
      hidden: document.getElementById("print-modal")!.hidden,
      values: ["p-from", "p-to", "p-copies", "p-printbg"].map(
        (id) => (document.getElementById(id) as HTMLInputElement).value,
      ),
    }));
    assert.equal(shown.hidden, false, name);
    assert.deepEqual(shown.values, ["7", expected, "3", "0"], name);
    await app.page.evaluate(() => (window as any).closePrintModal());
    assert.equal(
      await app.page.evaluate(() => document.getElementById("print-modal")!.hidden),
      true,
    );
  }
});

test("the toolbar's \"🖨 Imprimir\" opens the dialog with its fields, the system's printers and the chosen one's correction", async () => {
  await load([label("num", { to: 12 })]);
  await app.page.evaluate(() =>
    localStorage.setItem(
      "vl_printer_calibration",
      JSON.stringify({
        Depósito: { offsetXMm: 1.2, offsetYMm: -0.8, scaleXPercent: 100, scaleYPercent: 100 },
      }),
    ),
  );
  await app.page.click('button[title="Imprimir en una impresora o en un archivo PDF"]');
  await app.page.waitForFunction(
    () => (document.getElementById("p-printer") as HTMLSelectElement).options.length > 1,
  );
  const dialog = await app.page.evaluate(() => {
    const modal = document.getElementById("print-modal")!;
    const printer = document.getElementById("p-printer") as HTMLSelectElement;
    return {
      hidden: modal.hidden,
      title: modal.querySelector("h3")!.textContent,
      captions: Array.from(modal.querySelectorAll(".dlg-caption"), (c) => c.textContent),
      choices: Array.from(
        (document.getElementById("p-printbg") as HTMLSelectElement).options,
        (o) => [o.value, o.text],
      ),
      bounds: ["p-from", "p-to", "p-copies"].map((id) => {
        const input = document.getElementById(id) as HTMLInputElement;
        return [input.type, input.min, input.max];
      }),
      printers: Array.from(printer.options, (o) => o.value),
      printer: printer.value,
      correction: document.getElementById("p-correction")!.textContent,
      buttons: Array.from(modal.querySelectorAll("button"), (b) => b.textContent!.trim()),
      to: (document.getElementById("p-to") as HTMLInputElement).value,
    };
  });
  assert.deepEqual(dialog, {
    hidden: false,
    title: "🖨 Configurar impresión",
    captions: [
      "Desde hoja",
      "Hasta hoja",
      "Copias por hoja (1 = original, 2 = duplicado…)",
      "Imprimir imagen de fondo",
      "Impresora",
    ],
    choices: [
      ["1", "Sí (diseño + numeración)"],
      ["0", "No (solo numeración, para preimpresos)"],
    ],
    bounds: [
      ["number", "1", ""],
      ["number", "1", ""],
      ["number", "1", "20"],
    ],
    printers: ["Oficina", "Depósito"],
    printer: "Depósito",
    correction: "Corrección: X +1,2 mm, Y −0,8 mm",
    buttons: ["Calibrar impresora", "Cancelar", "Imprimir"],
    to: "12",
  });
  // Another printer shows its own correction.
  await app.page.selectOption("#p-printer", "Oficina");
  assert.equal(
    await app.page.evaluate(() => document.getElementById("p-correction")!.textContent),
    "Sin corrección",
  );
  await app.page.click("#print-modal button:text-is('Cancelar')");
  assert.equal(await app.page.evaluate(() => document.getElementById("print-modal")!.hidden), true);
});

test("the dialog does not open on an empty document", async () => {
  await load([]);
  await app.page.evaluate(() => (window as any).openPrintModal());
  assert.deepEqual((await app.alerts()).slice(-1), ["Agrega al menos una etiqueta primero."]);
  assert.equal(await app.page.evaluate(() => document.getElementById("print-modal")!.hidden), true);
});

test("the host gets the export's vector job, each sheet of the range once, the copies, the printer and every correction", async () => {
  await load([label("num", { to: 2 })], { name: "Rifa" });
  const corrections = {
    Oficina: { offsetXMm: -2, offsetYMm: 3.5, scaleXPercent: 101, scaleYPercent: 99 },
  };
  await app.page.evaluate(
    (c) => localStorage.setItem("vl_printer_calibration", JSON.stringify(c)),
    corrections,
  );
  script.finish = { printer: "Oficina", pages: 6, correction: corrections.Oficina };
  await app.page.evaluate(() => (window as any).openPrintModal());
  await app.page.waitForFunction(
    () => (document.getElementById("p-printer") as HTMLSelectElement).options.length > 1,
  );
  await app.page.selectOption("#p-printer", "Oficina");
  await setFields({ from: "1", to: "2", copies: "3" });
  await app.page.evaluate(() => (window as any).doPrint());

  const [start] = callsOf("print_start");
  const job = start.args.job as PrintJob;
  assert.equal(job.format, "vector-pdf");
  assert.deepEqual(
    [job.pageWidthPx, job.pageHeightPx, job.pageWidthMm, job.pageHeightMm, job.sheetCount],
    [794, 1123, 210, 297, 2],
  );
  assert.equal(start.args.copies, "3");
  assert.equal(start.args.title, "Rifa");
  assert.equal(start.args.printer, "Oficina");
  assert.deepEqual(JSON.parse(start.args.corrections as string), corrections);
  // The copies are the host's: each sheet travels once.
  assert.deepEqual(
    sentSheets().map((s) => [s.sheet, texts(s.items)]),
    [
      [0, ["001"]],
      [1, ["002"]],
    ],
  );
  assert.equal(callsOf("print_finish").length, 1);
  assert.equal(await progressText(), "✓ 6 página(s) enviadas a Oficina");
  assert.equal(
    await app.page.evaluate(() => document.getElementById("st-info")!.textContent),
    "✓ 6 página(s) enviadas a Oficina",
  );
});

test("values per sheet: text lines cycle, an increment of 0 repeats `from`, a series runs past `to`", async () => {
  await load([
    label("text", { varData: "uno\n  \ndos\ntres\n" }),
    label("num", { from: 5, increment: 0, y: 80 }),
    label("num", { from: 1, to: 3, prefix: "N-", y: 120 }),
  ]);
  await print({ from: "1", to: "5" });
  assert.deepEqual(
    sentSheets().map((s) => texts(s.items)),
    [
      ["uno", "005", "N-001"],
      ["dos", "005", "N-002"],
      ["tres", "005", "N-003"],
      ["uno", "005", "N-004"],
      ["dos", "005", "N-005"],
    ],
  );
});

test("copies of 0 or empty count as 1, and so does a first sheet of 0; an empty range prints nothing", async () => {
  await load([label("num")]);
  const cases: [Fields, string, number[]][] = [
    [{ from: "1", to: "2", copies: "0" }, "1", [0, 1]],
    [{ from: "1", to: "2", copies: "" }, "1", [0, 1]],
    [{ from: "0", to: "2", copies: "1" }, "1", [0, 1]],
    [{ from: "", to: "3", copies: "abc" }, "1", [0, 1, 2]],
  ];
  for (const [fields, copies, sheets] of cases) {
    app.calls.length = 0;
    await print(fields);
    assert.equal(callsOf("print_start")[0]?.args.copies, copies, JSON.stringify(fields));
    assert.deepEqual(
      sentSheets().map((s) => s.sheet),
      sheets,
      JSON.stringify(fields),
    );
  }
  app.calls.length = 0;
  await print({ from: "5", to: "2" });
  assert.equal(callsOf("print_start").length, 0);
  assert.match((await app.alerts()).slice(-1)[0], /^No hay páginas para imprimir/);
});

test("the background goes to the host only when wanted and present", async () => {
  const background = await app.page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 40;
    c.height = 60;
    c.getContext("2d")!.fillRect(0, 0, 40, 60);
    return c.toDataURL("image/png");
  });
  const cases: [string, Record<string, unknown>, string, boolean][] = [
    ["wanted and present", { bgDataURL: background }, "1", true],
    ["not wanted", { bgDataURL: background }, "0", false],
    ["absent", {}, "1", false],
  ];
  for (const [name, extra, printBg, drawn] of cases) {
    await load([label("num", { to: 1 })], extra);
    app.calls.length = 0;
    await print({ from: "1", to: "1", printBg });
    const job = callsOf("print_start")[0].args.job as PrintJob;
    assert.equal(job.background !== null, drawn, name);
    assert.equal(
      sentSheets()[0].items.some((item) => item.kind === "background"),
      drawn,
      name,
    );
  }
});

test("while the system's dialog is open the pages are prepared; closing it stops the run and prints nothing", async () => {
  await load([label("num", { to: 200 })]);
  script.states = ["dialog", "dialog", "cancelled"];
  script.finish = null;
  const progress: string[] = [];
  let release!: () => void;
  script.hold = new Promise((r) => (release = r));
  await app.page.evaluate(() => (window as any).openPrintModal());
  await app.page.waitForFunction(
    () => (document.getElementById("p-printer") as HTMLSelectElement).options.length > 1,
  );
  await setFields({ from: "1", to: "200" });
  const running = app.page.evaluate(() => (window as any).doPrint());
  progress.push((await progressText())!);
  release();
  await running;
  // The first batch answered "dialog"; after "cancelled" nothing more was laid out or sent.
  assert.equal(progress[0], "Generando 200 página(s)…");
  assert.ok(
    callsOf("print_add_sheets").length <= 4,
    `${callsOf("print_add_sheets").length} batches`,
  );
  assert.equal(await progressText(), "Impresión cancelada");
  assert.equal(
    await app.page.evaluate(
      () => (document.getElementById("p-run-btn") as HTMLButtonElement).disabled,
    ),
    false,
  );
});

test('"Cancelar" during a run stops it: the host is told and no more sheets are sent', async () => {
  await load([label("num", { to: 500 })]);
  let release!: () => void;
  script.hold = new Promise((r) => (release = r));
  await app.page.evaluate(() => (window as any).openPrintModal());
  await app.page.waitForFunction(
    () => (document.getElementById("p-printer") as HTMLSelectElement).options.length > 1,
  );
  await setFields({ from: "1", to: "500" });
  const running = app.page.evaluate(() => (window as any).doPrint());
  await app.page.waitForFunction(() => true);
  while (callsOf("print_add_sheets").length === 0) await new Promise((r) => setTimeout(r, 20));
  await app.page.click("#print-modal button:text-is('Cancelar')");
  release();
  await running;
  assert.equal(callsOf("print_cancel").length >= 1, true);
  assert.ok(sentSheets().length < 500, `${sentSheets().length} sheets sent`);
  assert.equal(callsOf("print_finish").length, 0);
  assert.equal(await app.page.evaluate(() => document.getElementById("print-modal")!.hidden), true);
});

test("a failure of the host is told, and the dialog stays to try again", async () => {
  await load([label("num", { to: 3 })]);
  script.finish = "No se pudo imprimir: la impresora no responde";
  await print({ from: "1", to: "3" });
  assert.deepEqual((await app.alerts()).slice(-1), [
    "No se pudo imprimir: No se pudo imprimir: la impresora no responde",
  ]);
  assert.equal(
    await app.page.evaluate(() => document.getElementById("print-modal")!.hidden),
    false,
  );
  assert.equal(
    await app.page.evaluate(
      () => (document.getElementById("p-run-btn") as HTMLButtonElement).disabled,
    ),
    false,
  );
});

test("calibrating a printer: typed values are kept by printer within their limits, and shown in the print dialog", async () => {
  await load([label("num", { to: 3 })]);
  await app.page.evaluate(() => (window as any).openPrintModal());
  await app.page.waitForFunction(
    () => (document.getElementById("p-printer") as HTMLSelectElement).options.length > 1,
  );
  await app.page.selectOption("#p-printer", "Oficina");
  await app.page.click("#p-calibrate");
  const type = (values: Record<string, string>) =>
    app.page.evaluate((v) => {
      for (const [id, value] of Object.entries(v))
        (document.getElementById(id) as HTMLInputElement).value = value;
    }, values);
  await type({
    "cal-offset-x": "25",
    "cal-offset-y": "0",
    "cal-scale-x": "100",
    "cal-scale-y": "100",
  });
  await app.page.click("#cal-save-btn");
  const refused = await app.page.evaluate(() => ({
    open: !document.getElementById("calibration-modal")!.hidden,
    message: document.getElementById("cal-message")!.textContent,
    stored: localStorage.getItem("vl_printer_calibration"),
  }));
  assert.deepEqual(refused, {
    open: true,
    message: "El desplazamiento va de −20 a 20 mm y la escala de 95 a 105 %: revisá los valores.",
    stored: null,
  });
  await type({
    "cal-offset-x": "1.2",
    "cal-offset-y": "-0.8",
    "cal-scale-x": "100.4",
    "cal-scale-y": "99.6",
  });
  await app.page.click("#cal-save-btn");
  const saved = await app.page.evaluate(() => ({
    open: !document.getElementById("calibration-modal")!.hidden,
    stored: JSON.parse(localStorage.getItem("vl_printer_calibration")!),
    shown: document.getElementById("p-correction")!.textContent,
  }));
  assert.deepEqual(saved, {
    open: false,
    stored: {
      Oficina: { offsetXMm: 1.2, offsetYMm: -0.8, scaleXPercent: 100.4, scaleYPercent: 99.6 },
    },
    shown: "Corrección: X +1,2 mm, Y −0,8 mm; escala X 100,4 %, Y 99,6 %",
  });
});

test("the calibration sheet prints alone on the design's paper; the measures typed give the correction", async () => {
  await load([label("num", { to: 3 })]);
  await app.page.evaluate(() =>
    localStorage.setItem(
      "vl_printer_calibration",
      JSON.stringify({
        Oficina: { offsetXMm: 1, offsetYMm: 0, scaleXPercent: 100, scaleYPercent: 100 },
      }),
    ),
  );
  script.finish = {
    printer: "Oficina",
    pages: 1,
    correction: { offsetXMm: 1, offsetYMm: 0, scaleXPercent: 100, scaleYPercent: 100 },
  };
  await app.page.evaluate(() => (window as any).openPrintModal());
  await app.page.waitForFunction(
    () => (document.getElementById("p-printer") as HTMLSelectElement).options.length > 1,
  );
  await app.page.selectOption("#p-printer", "Oficina");
  await app.page.click("#p-calibrate");
  const expected = await app.page.evaluate(() =>
    ["cal-cross-x", "cal-cross-y", "cal-ruler-x", "cal-ruler-y"].map(
      (id) => (document.getElementById(id) as HTMLInputElement).value,
    ),
  );
  assert.deepEqual(expected, ["105", "149", "190", "250"]);
  await app.page.click("#cal-print-btn");
  await app.page.waitForFunction(() =>
    /Medí la hoja/.test(document.getElementById("cal-message")!.textContent ?? ""),
  );
  const [start] = callsOf("print_start");
  const job = start.args.job as PrintJob;
  assert.deepEqual(
    [job.sheetCount, job.pageWidthMm, job.pageHeightMm, start.args.printer],
    [1, 210, 297, "Oficina"],
  );
  const [sheet] = sentSheets();
  assert.ok(texts(sheet.items).includes("Hoja de calibración — Velumo"));
  // The cross landed 2 mm right and 1 mm up of its place with the 1 mm correction in force, and the
  // rulers measured true: the new correction is 1 − 2 = −1 mm across and +1 mm down.
  await app.page.evaluate(() => {
    const set = (id: string, v: string) =>
      ((document.getElementById(id) as HTMLInputElement).value = v);
    set("cal-cross-x", "107");
    set("cal-cross-y", "148");
  });
  await app.page.click("#calibration-modal button:text-is('Calcular corrección')");
  const computed = await app.page.evaluate(() =>
    ["cal-offset-x", "cal-offset-y", "cal-scale-x", "cal-scale-y"].map(
      (id) => (document.getElementById(id) as HTMLInputElement).value,
    ),
  );
  assert.deepEqual(computed, ["-1", "1", "100", "100"]);
});
