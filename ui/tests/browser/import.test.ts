// The data import dialog in the built designer: files chosen, captions and preview, values applied.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { utils, write, type WorkSheet } from "@e965/xlsx";
import { openApp, shutdown, type App, type OpenOptions } from "./harness.ts";

after(shutdown);

type AnyLabel = Record<string, unknown>;
type Fixture = { name: string; bytes: Uint8Array };

const utf8 = (text: string) => new TextEncoder().encode(text);
/** Windows-1252 bytes; the euro sign is 0x80 there, every other character used is Latin-1. */
const cp1252 = (text: string) => Uint8Array.from(text, (c) => (c === "€" ? 0x80 : c.charCodeAt(0)));

function workbook(sheet: WorkSheet, bookType: "xlsx" | "xls"): Uint8Array {
  const book = utils.book_new();
  utils.book_append_sheet(book, sheet, "Datos");
  return new Uint8Array(write(book, { type: "array", bookType }) as ArrayBuffer);
}

const fixtures: Record<string, Fixture> = {};
before(() => {
  const add = (key: string, name: string, bytes: Uint8Array) => (fixtures[key] = { name, bytes });
  add("codigo", "codigos.csv", utf8("Código\n001\n002\n"));
  add("noHeader", "numeros.csv", utf8("001,Ana\n002,Beto\n003,Caro\n"));
  add(
    "twelve",
    "doce.csv",
    utf8("Dato\n" + Array.from({ length: 12 }, (_, i) => `v${i + 1}`).join("\n")),
  );
  add(
    "thirty",
    "treinta.csv",
    utf8("URL\n" + Array.from({ length: 30 }, (_, i) => `https://x.test/${i + 1}`).join("\n")),
  );
  add(
    "gaps",
    "huecos.csv",
    utf8('Nombre,Nota\nAna,  con espacios  \nBeto,\nCaro,"línea uno\nlínea dos"\n\n'),
  );
  add("bom", "bom.csv", new Uint8Array([0xef, 0xbb, 0xbf, ...utf8("Código;Precio\nA1;1,50\n")]));
  add("cp1252", "ventas.csv", cp1252("Descripción;Importe\r\nImpresión;12,50 €\r\nCañón;3\r\n"));
  add("onlyHeader", "vacio.csv", utf8("Nombre,Nota\nAna,\nBeto,\n"));
  add("empty", "nada.csv", new Uint8Array(0));
  add("txt", "datos.txt", utf8("uno\ndos\n"));
  add("fakeXlsx", "libro.xlsx", utf8("esto no es un libro\n"));
  add("nul", "nulos.csv", utf8("Nombre\nAna\u0000\nBeto\n"));
  // The start of a PNG picture renamed .csv.
  add(
    "png",
    "foto.csv",
    new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48]),
  );
  const sheet = utils.aoa_to_sheet([
    ["Código", "Stock", "Activo"],
    [1, 0, false],
    [2, 5, true],
  ]);
  sheet["A2"].z = "0000";
  sheet["A3"].z = "0000";
  add("xlsx", "stock.xlsx", workbook(sheet, "xlsx"));
  add("xls", "stock.xls", workbook(sheet, "xls"));
  const zeros = utils.aoa_to_sheet([[0], [0], [false]]);
  add("zeros", "ceros.xlsx", workbook(zeros, "xlsx"));
});

const LABELS = [
  { id: 1, type: "text", name: "Texto 1", x: 40, y: 40, varData: "viejo" },
  { id: 4, type: "qr", name: "QR 4", x: 80, y: 80, varData: "Nro {N}", qrSize: 80 },
  { id: 5, type: "barcode", name: "C. Barras 5", x: 120, y: 120, bcMode: "static", bcStatic: "1" },
  { id: 6, type: "num", name: "Número 6", x: 160, y: 160 },
];

async function openWithLabels(options: OpenOptions = {}): Promise<App> {
  const app = await openApp(options);
  await app.page.evaluate((labels) => {
    const w = window as unknown as { applyProjectData(p: unknown): void };
    w.applyProjectData({ v: 2, name: "Prueba", labels, canvasW: 794, canvasH: 1123 });
  }, structuredClone(LABELS));
  return app;
}

async function label(app: App, id: number): Promise<AnyLabel> {
  return app.page.evaluate(
    (id) => (window as unknown as { labels: AnyLabel[] }).labels.find((l) => l.id === id)!,
    id,
  );
}

async function openFor(app: App, id: number): Promise<void> {
  await app.page.evaluate((id) => {
    (window as unknown as { openImportCSVForLabel(id: number): void }).openImportCSVForLabel(id);
  }, id);
}

/** Chooses a file in the import's file chooser and waits until step 2 shows or a message box appears. */
async function choose(app: App, f: Fixture): Promise<void> {
  const alertsBefore = (await app.alerts()).length;
  await app.page.setInputFiles("#import-csv-file", {
    name: f.name,
    mimeType: "application/octet-stream",
    buffer: Buffer.from(f.bytes),
  });
  await app.page.waitForFunction(
    (n) =>
      !(document.getElementById("csv-step-2") as HTMLElement).hidden ||
      (window as unknown as { __alerts: string[] }).__alerts.length > n,
    alertsBefore,
    // Generous: CI machines may be busy, and a slow read must not fail the test.
    { timeout: 120_000 },
  );
}

async function view(app: App) {
  return app.page.evaluate(() => {
    const byId = (id: string) => document.getElementById(id) as HTMLElement;
    const labelChoice = byId("csv-label-select") as HTMLSelectElement;
    return {
      open: !byId("csv-modal").hidden,
      step: byId("csv-step-2").hidden ? 1 : 2,
      step1Visible: !byId("csv-step-1").hidden,
      info: byId("csv-preview-info").textContent,
      infoBold: byId("csv-preview-info").querySelector("b")?.textContent ?? null,
      columns: [...(byId("csv-col-select") as HTMLSelectElement).options].map((o) => o.text),
      labelChoice: [...labelChoice.options].map((o) => o.text),
      labelLocked: labelChoice.disabled,
      preview: [...byId("csv-preview-list").children].map((c) => c.textContent),
      previewMoreDimmed: byId("csv-preview-list").querySelector(".csv-preview-more") !== null,
      status: byId("st-info").textContent,
    };
  });
}

async function apply(app: App): Promise<void> {
  await app.page.click("text=Aplicar datos");
}

test("the dialog opens on step 1 for an importable label and its click area opens the chooser", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 99);
    assert.equal((await view(app)).open, false, "no label with that id");
    await openFor(app, 6);
    assert.equal((await view(app)).open, false, "a number label takes no imported data");

    await openFor(app, 1);
    const v = await view(app);
    assert.deepEqual([v.open, v.step, v.step1Visible], [true, 1, true]);
    const text = await app.page.locator("#csv-modal").innerText();
    for (const expected of [
      "Importar CSV / Excel",
      "Cargá una lista de datos para usar en etiquetas de texto variable o códigos de barras estáticos.",
      "📂",
      "Hacé clic para seleccionar un archivo",
      "CSV, XLS o XLSX",
      "Formato esperado:",
      "dato1",
      "Una columna, un dato por fila. La primera fila puede ser encabezado (se detecta automáticamente).",
    ]) {
      assert.ok(text.includes(expected), expected);
    }
    const [chooser] = await Promise.all([
      app.page.waitForEvent("filechooser"),
      app.page.click("text=Hacé clic para seleccionar un archivo"),
    ]);
    assert.equal(chooser.isMultiple(), false);
    assert.equal(await chooser.element().getAttribute("accept"), ".csv,.xlsx,.xls");

    await app.page.click("#csv-cancel");
    assert.equal((await view(app)).open, false);
  } finally {
    await app.close();
  }
});

test("a header row gives the caption; the locked label choice and information line show", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 1);
    await choose(app, fixtures.codigo);
    const v = await view(app);
    assert.equal(v.step, 2);
    assert.equal(v.info, "codigos.csv — 2 filas (con encabezado).");
    assert.equal(v.infoBold, "codigos.csv");
    assert.deepEqual(v.columns, ["Código"]);
    assert.deepEqual(v.labelChoice, ["[Texto Variable] Etiqueta #1"]);
    assert.equal(v.labelLocked, true);
    assert.deepEqual(v.preview, ["001", "002"]);
    const step2 = await app.page.locator("#csv-step-2").innerText();
    for (const caption of [
      "Columna de datos",
      "Asignar a etiqueta",
      "Vista previa (primeros 5 datos):",
      "← Volver",
      "Aplicar datos",
    ]) {
      assert.ok(step2.includes(caption), caption);
    }

    await apply(app);
    const after = await view(app);
    assert.equal(after.open, false);
    assert.equal(after.labelLocked, false);
    assert.equal(after.status, "2 valores importados correctamente");
    assert.equal((await label(app, 1)).varData, "001\n002");
    assert.deepEqual(await app.alerts(), []);
  } finally {
    await app.close();
  }
});

test("header detection, captions and preview over several files", async () => {
  const app = await openWithLabels();
  try {
    const cases: [string, string, string[], string[]][] = [
      ["noHeader", "numeros.csv — 3 filas.", ["Columna 1", "Columna 2"], ["001", "002", "003"]],
      [
        "twelve",
        "doce.csv — 12 filas (con encabezado).",
        ["Dato"],
        ["v1", "v2", "v3", "v4", "v5", "… y 7 más"],
      ],
    ];
    for (const [key, info, columns, preview] of cases) {
      await openFor(app, 1);
      await choose(app, fixtures[key]);
      const v = await view(app);
      assert.deepEqual([v.info, v.columns, v.preview], [info, columns, preview], key);
      assert.equal(v.previewMoreDimmed, key === "twelve");
    }
    const firstCells: [string, boolean][] = [
      ["12abc", true],
      ["0x1F", false],
      ["1e3", false],
    ];
    for (const [first, header] of firstCells) {
      await openFor(app, 1);
      await choose(app, { name: "c.csv", bytes: utf8(`${first},b\nx,y\n`) });
      const v = await view(app);
      assert.deepEqual(v.columns, header ? [first, "b"] : ["Columna 1", "Columna 2"], first);
    }

    // Changing the column redraws the preview.
    await openFor(app, 1);
    await choose(app, fixtures.noHeader);
    await app.page.selectOption("#csv-col-select", "1");
    assert.deepEqual((await view(app)).preview, ["Ana", "Beto", "Caro"]);
    await apply(app);
    assert.equal((await label(app, 1)).varData, "Ana\nBeto\nCaro");
  } finally {
    await app.close();
  }
});

test("blank cells are left out, spaces kept, and a quoted line break gives two lines", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 1);
    await choose(app, fixtures.gaps);
    await app.page.selectOption("#csv-col-select", "1");
    assert.deepEqual((await view(app)).preview, ["  con espacios  ", "línea uno\nlínea dos"]);
    await apply(app);
    assert.equal((await label(app, 1)).varData, "  con espacios  \nlínea uno\nlínea dos");
    assert.equal((await view(app)).status, "2 valores importados correctamente");
  } finally {
    await app.close();
  }
});

test("a QR label takes the first of 30 values and a static barcode its first value", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 4);
    await choose(app, fixtures.thirty);
    assert.deepEqual((await view(app)).labelChoice, ["[QR] Etiqueta #4"]);
    await apply(app);
    assert.equal((await label(app, 4)).varData, "https://x.test/1");
    assert.equal((await view(app)).status, "30 valores importados correctamente");

    await openFor(app, 5);
    await choose(app, fixtures.codigo);
    assert.deepEqual((await view(app)).labelChoice, ["[C. Barras Estático] Etiqueta #5"]);
    await apply(app);
    const barcode = await label(app, 5);
    assert.equal(barcode.bcStatic, "001");
    assert.equal(barcode.varData, undefined, "the barcode's other fields stay");
  } finally {
    await app.close();
  }
});

test("spreadsheet cells come as displayed: 0, FALSE and zero-padded codes are imported", async () => {
  const app = await openWithLabels();
  try {
    for (const key of ["xlsx", "xls"]) {
      const expected: [string, string][] = [
        ["0", "0001\n0002"],
        ["1", "0\n5"],
        ["2", "FALSE\nTRUE"],
      ];
      for (const [column, varData] of expected) {
        await openFor(app, 1);
        await choose(app, fixtures[key]);
        const v = await view(app);
        assert.deepEqual(v.columns, ["Código", "Stock", "Activo"], key);
        await app.page.selectOption("#csv-col-select", column);
        await apply(app);
        assert.equal((await label(app, 1)).varData, varData, `${key} column ${column}`);
      }
    }
    // A first cell of 0 reads as a number: no header, and every 0 is a value.
    await openFor(app, 1);
    await choose(app, fixtures.zeros);
    assert.equal((await view(app)).info, "ceros.xlsx — 3 filas.");
    await apply(app);
    assert.equal((await label(app, 1)).varData, "0\n0\nFALSE");
  } finally {
    await app.close();
  }
});

test("Windows-1252 and semicolon files from Spanish spreadsheets, and a byte-order mark", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 1);
    await choose(app, fixtures.cp1252);
    let v = await view(app);
    assert.deepEqual(v.columns, ["Descripción", "Importe"]);
    assert.deepEqual(v.preview, ["Impresión", "Cañón"]);
    await app.page.selectOption("#csv-col-select", "1");
    assert.deepEqual((await view(app)).preview, ["12,50 €", "3"]);

    await openFor(app, 1);
    await choose(app, fixtures.bom);
    v = await view(app);
    assert.deepEqual(v.columns, ["Código", "Precio"]);
    assert.match(v.info ?? "", /con encabezado/);
  } finally {
    await app.close();
  }
});

test("bad files give their message, stay on step 1 and change nothing", async () => {
  const app = await openWithLabels();
  try {
    const before = await app.page.evaluate(() =>
      JSON.stringify((window as unknown as { labels: unknown }).labels),
    );
    const cases: [string, RegExp][] = [
      ["txt", /^Formato no soportado\. Usá CSV, XLS o XLSX\.$/],
      ["empty", /^El archivo está vacío\.$/],
      ["fakeXlsx", /^Error al leer Excel: .+/],
      ["nul", /^Error al leer CSV: no es un archivo de texto$/],
      ["png", /^Error al leer CSV: no es un archivo de texto$/],
    ];
    for (const [key, message] of cases) {
      await openFor(app, 1);
      const count = (await app.alerts()).length;
      await choose(app, fixtures[key]);
      const alerts = await app.alerts();
      assert.equal(alerts.length, count + 1, key);
      assert.match(alerts[count], message, key);
      const v = await view(app);
      assert.deepEqual([v.open, v.step], [true, 1], key);
    }
    const after = await app.page.evaluate(() =>
      JSON.stringify((window as unknown as { labels: unknown }).labels),
    );
    assert.equal(after, before);

    // A column without any value: the message, step 2 stays and the label is unchanged.
    await openFor(app, 1);
    await choose(app, fixtures.onlyHeader);
    await app.page.selectOption("#csv-col-select", "1");
    await apply(app);
    assert.equal((await app.alerts()).at(-1), "No hay datos en la columna seleccionada.");
    const v = await view(app);
    assert.deepEqual([v.open, v.step], [true, 2]);
    assert.equal((await label(app, 1)).varData, "viejo");
  } finally {
    await app.close();
  }
});

test("a file past the import's limit is refused by its size, before it is read", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 1);
    // 60 MB of zero bytes made in the page: read, they would be refused as no text instead.
    const alert = await app.page.evaluate(async () => {
      const input = document.getElementById("import-csv-file") as HTMLInputElement;
      const files = new DataTransfer();
      files.items.add(new File([new Uint8Array(60 * 1024 * 1024)], "enorme.csv"));
      input.files = files.files;
      const w = window as unknown as {
        handleCSVImport(i: HTMLInputElement): Promise<void>;
        __alerts: string[];
      };
      await w.handleCSVImport(input);
      return w.__alerts.at(-1);
    });
    assert.equal(
      alert,
      "Error al leer CSV: el archivo pesa 60 MB y lo más que se importa es 50 MB",
    );
    const v = await view(app);
    assert.deepEqual([v.open, v.step], [true, 1]);
  } finally {
    await app.close();
  }
});

test("applying records one undo step; back and reopening reset the dialog", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 1);
    await choose(app, fixtures.noHeader);
    await app.page.click("text=← Volver");
    assert.equal((await view(app)).step, 1);
    await choose(app, fixtures.codigo);
    assert.deepEqual((await view(app)).columns, ["Código"]);
    await apply(app);
    assert.equal((await label(app, 1)).varData, "001\n002");
    assert.equal(await app.page.isEnabled("#btn-undo"), true);

    await app.page.evaluate(() => (window as unknown as { undo(): void }).undo());
    assert.equal((await label(app, 1)).varData, "viejo");

    // Cancelling keeps what was read until the next opening, which starts on step 1.
    await openFor(app, 1);
    await choose(app, fixtures.codigo);
    await app.page.click("text=← Volver");
    await app.page.click("#csv-cancel");
    await openFor(app, 1);
    assert.deepEqual([(await view(app)).open, (await view(app)).step], [true, 1]);
  } finally {
    await app.close();
  }
});

test("file names, captions and cells are shown as text, never as markup", async () => {
  const app = await openWithLabels();
  try {
    await openFor(app, 1);
    const evil = '<img src=x onerror="window.__pwned=1">';
    await choose(app, { name: `${evil}.csv`, bytes: utf8(`${evil}\n<b>negrita</b>\n`) });
    const v = await view(app);
    assert.equal(v.infoBold, `${evil}.csv`);
    assert.deepEqual(v.columns, [evil]);
    assert.deepEqual(v.preview, ["<b>negrita</b>"]);
    const injected = await app.page.evaluate(
      () => document.querySelectorAll("#csv-modal img, #csv-preview-list b").length,
    );
    assert.equal(injected, 0);
  } finally {
    await app.close();
  }
});

test("the readers run in the import worker and are not part of the main program", async () => {
  const app = await openWithLabels();
  try {
    const pageScripts = () =>
      app.page.evaluate(() =>
        performance.getEntriesByType("resource").map((e) => e.name.replace(/^.*\//, "")),
      );
    assert.ok(!(await pageScripts()).some((n) => n.startsWith("readers-")));
    await openFor(app, 1);
    await choose(app, fixtures.xlsx);
    assert.equal((await view(app)).step, 2);
    const loaded = await pageScripts();
    assert.ok(loaded.includes("import-worker.js"), loaded.join(", "));
    assert.ok(!loaded.some((n) => n.startsWith("readers-")), "the page itself loaded the readers");
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});

test("without the worker the page reads the file itself", async () => {
  const app = await openWithLabels({
    routes: { "http://app.velumo.test/import-worker.js": () => ({ status: 404, body: "" }) },
  });
  try {
    await openFor(app, 1);
    await choose(app, fixtures.cp1252);
    assert.deepEqual((await view(app)).preview, ["Impresión", "Cañón"]);
    await openFor(app, 1);
    await choose(app, fixtures.fakeXlsx);
    assert.match((await app.alerts()).at(-1) ?? "", /^Error al leer Excel: .+/);
  } finally {
    await app.close();
  }
});

test("a long file arrives whole and in order from the worker", async () => {
  const app = await openWithLabels();
  try {
    const rows = 25_000;
    const lines = Array.from({ length: rows }, (_, i) => `${i + 1},fila ${i + 1}`);
    await openFor(app, 1);
    await choose(app, { name: "largo.csv", bytes: utf8(lines.join("\n")) });
    assert.equal((await view(app)).info, `largo.csv — ${rows} filas.`);
    await app.page.selectOption("#csv-col-select", "1");
    await apply(app);
    const values = String((await label(app, 1)).varData).split("\n");
    assert.equal(values.length, rows);
    assert.ok(values.every((v, i) => v === `fila ${i + 1}`));
    assert.equal((await view(app)).status, `${rows} valores importados correctamente`);
  } finally {
    await app.close();
  }
});

test("started from the properties panel, the panel then shows the imported values", async () => {
  const app = await openWithLabels();
  try {
    await app.page.evaluate(() =>
      (window as unknown as { selectLabel(id: number): void }).selectLabel(1),
    );
    await app.page.click("#props-form >> text=Cargar desde CSV / Excel");
    assert.deepEqual([(await view(app)).open, (await view(app)).step], [true, 1]);
    await choose(app, fixtures.codigo);
    await apply(app);
    const panelText = await app.page.evaluate(
      () => (document.querySelector("#props-form textarea") as HTMLTextAreaElement).value,
    );
    assert.equal(panelText, "001\n002");
  } finally {
    await app.close();
  }
});

test("a reader failure or a worker that breaks down gives the message and changes nothing", async () => {
  // A stand-in worker: it answers CSV files with a reader's message and breaks down on workbooks.
  const stub = `
    self.addEventListener("message", (event) => {
      const { id, kind } = event.data;
      if (kind === "csv") self.postMessage({ id, error: "disco dañado" });
      else throw new Error("sin memoria");
    });
    self.postMessage({ ready: true });`;
  const app = await openWithLabels({
    routes: {
      "http://app.velumo.test/import-worker.js": () => ({
        status: 200,
        body: stub,
        contentType: "text/javascript",
      }),
    },
  });
  try {
    await openFor(app, 1);
    await choose(app, fixtures.codigo);
    assert.equal((await app.alerts()).at(-1), "Error al leer CSV: disco dañado");
    await choose(app, fixtures.xlsx);
    assert.match((await app.alerts()).at(-1) ?? "", /^Error al leer Excel: .*sin memoria/);
    await choose(app, fixtures.codigo);
    assert.equal((await app.alerts()).at(-1), "Error al leer CSV: disco dañado", "a fresh worker");
    const v = await view(app);
    assert.deepEqual([v.open, v.step], [true, 1]);
    assert.equal((await label(app, 1)).varData, "viejo");
  } finally {
    await app.close();
  }
});
