// Import of a 100,000-row CSV and XLSX in the built designer: time until step 2 shows, time to
// apply the column, and the longest interval in which the page could not run anything else.
import { utils, write } from "@e965/xlsx";
import { openApp, shutdown, type OpenOptions } from "../../ui/tests/browser/harness.ts";

const ROWS = 100_000;

function csvBytes(): Uint8Array {
  const lines = ["Código;Descripción;Cantidad"];
  for (let i = 1; i <= ROWS; i++) {
    lines.push(`${String(i).padStart(6, "0")};Artículo número ${i};${i % 97}`);
  }
  return new TextEncoder().encode(lines.join("\r\n") + "\r\n");
}

function xlsxBytes(): Uint8Array {
  const rows: (string | number)[][] = [["Código", "Descripción", "Cantidad"]];
  for (let i = 1; i <= ROWS; i++) rows.push([i, `Artículo número ${i}`, i % 97]);
  const book = utils.book_new();
  utils.book_append_sheet(book, utils.aoa_to_sheet(rows), "Datos");
  const out = write(book, { type: "array", bookType: "xlsx", compression: true });
  return new Uint8Array(out as ArrayBuffer);
}

interface Figures {
  toStep2Ms: number;
  longestBlockToStep2Ms: number;
  longestTaskToStep2Ms: number;
  applySyncMs: number;
  applyToFrameMs: number;
  longestBlockApplyMs: number;
  values: number;
}

async function measure(
  name: string,
  bytes: Uint8Array,
  options: OpenOptions,
  selected: boolean,
): Promise<Figures> {
  const app = await openApp(options);
  try {
    await app.page.evaluate((selected) => {
      const w = window as unknown as Record<string, any>;
      const label = { id: 1, type: "text", name: "Texto 1", x: 40, y: 40, varData: "" };
      w.applyProjectData({ v: 2, labels: [label] });
      // Started from the properties panel, the label is selected and the panel then shows every
      // value in its text area: measured apart, as that is the panel's cost, not the import's.
      if (selected) w.selectLabel(1);
      w.openImportCSVForLabel(1);
      // A heartbeat: the longest gap between two ticks is the longest time the page was blocked.
      w.__beat = { last: performance.now(), maxGap: 0 };
      const tick = () => {
        const now = performance.now();
        w.__beat.maxGap = Math.max(w.__beat.maxGap, now - w.__beat.last);
        w.__beat.last = now;
        w.__beatTimer = setTimeout(tick, 1);
      };
      tick();
      // The longest single task the page ran, as the browser itself reports it (50 ms and more).
      w.__tasks = [];
      new PerformanceObserver((list) => w.__tasks.push(...list.getEntries())).observe({
        type: "longtask",
      });
      w.__longestTaskSince = (t: number) =>
        Math.max(0, ...w.__tasks.filter((e: any) => e.startTime >= t).map((e: any) => e.duration));
      const input = document.getElementById("import-csv-file") as HTMLInputElement;
      const chosen = () => {
        w.__chosenAt = performance.now();
        w.__beat.maxGap = 0;
        w.__beat.last = w.__chosenAt;
      };
      input.addEventListener("change", chosen, { capture: true });
      const step2 = document.getElementById("csv-step-2") as HTMLElement;
      new MutationObserver(() => {
        if (!step2.hidden && w.__step2At === undefined) w.__step2At = performance.now();
      }).observe(step2, { attributes: true });
    }, selected);
    await app.page.setInputFiles("#import-csv-file", {
      name,
      mimeType: "application/octet-stream",
      buffer: Buffer.from(bytes),
    });
    await app.page.waitForFunction(() => (window as any).__step2At !== undefined, null, {
      timeout: 600_000,
    });
    return await app.page.evaluate(async () => {
      const w = window as unknown as Record<string, any>;
      const toStep2Ms = w.__step2At - w.__chosenAt;
      const longestBlockToStep2Ms = w.__beat.maxGap;
      await new Promise((r) => setTimeout(r, 20));
      const longestTaskToStep2Ms = w.__longestTaskSince(w.__chosenAt);
      await new Promise((r) => setTimeout(r, 50));
      w.__beat.maxGap = 0;
      const t0 = performance.now();
      w.applyCSVData();
      const applySyncMs = performance.now() - t0;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const applyToFrameMs = performance.now() - t0;
      await new Promise((r) => setTimeout(r, 20));
      clearTimeout(w.__beatTimer);
      const label = w.labels.find((l: { id: number }) => l.id === 1);
      return {
        toStep2Ms,
        longestBlockToStep2Ms,
        longestTaskToStep2Ms,
        applySyncMs,
        applyToFrameMs,
        longestBlockApplyMs: w.__beat.maxGap,
        values: label.varData.split("\n").length,
      };
    });
  } finally {
    await app.close();
  }
}

const noWorker: OpenOptions = {
  routes: { "http://app.velumo.test/import-worker.js": () => ({ status: 404, body: "" }) },
};
const csv = csvBytes();
const xlsx = xlsxBytes();
const runs: [string, Uint8Array, string, OpenOptions, boolean][] = [
  ["datos.csv", csv, "worker", {}, false],
  ["datos.csv", csv, "page (no worker)", noWorker, false],
  ["datos.xlsx", xlsx, "worker", {}, false],
  ["datos.xlsx", xlsx, "page (no worker)", noWorker, false],
  ["datos.csv", csv, "worker, selected", {}, true],
];
const ms = (n: number) => `${n.toFixed(0)} ms`;
console.log(`Import of ${ROWS} rows (3 columns), first column into a variable-text label`);
for (const [name, bytes, mode, options, selected] of runs) {
  const f = await measure(name, bytes, options, selected);
  console.log(
    `${name} ${(bytes.length / 1e6).toFixed(1)} MB, ${mode}: ` +
      `to step 2 ${ms(f.toStep2Ms)} (longest block ${ms(f.longestBlockToStep2Ms)}, ` +
      `longest task ${ms(f.longestTaskToStep2Ms)}); ` +
      `apply ${ms(f.applySyncMs)}, to next frame ${ms(f.applyToFrameMs)} ` +
      `(longest block ${ms(f.longestBlockApplyMs)}); ${f.values} values`,
  );
}
await shutdown();
