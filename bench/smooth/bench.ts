// Smoothness figures of the designer in the real program (WebKitGTK, through WebDriver) and in
// headless Chromium: start-up, property change, drag step, applying a 100,000-row import, loading
// 10,000 labels, a panel edit and its undo on 10,000 labels, and one edit on a 300 MB project.
// Prints one RESULT line per figure on stdout; the breakdowns go to stderr.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
// @ts-expect-error: a plain ES module without type declarations
import { startSession } from "../../tests/e2e/lib/webdriver.mjs";
import { openApp, shutdown } from "../../ui/tests/browser/harness.ts";
// @ts-expect-error: a plain ES module without type declarations
import {
  bigProjectEdit,
  dragStep,
  importApply,
  load10k,
  propChange,
  propChange10k,
} from "./page-figures.mjs";

const STARTUP_RUNS = Number(process.env.BENCH_STARTUP_RUNS ?? 9);
const engines = (process.env.BENCH_ENGINES ?? "webkitgtk,chromium").split(",");
/** BENCH_ONLY=load-10k,startup (for instance) runs only the figures named. */
const only = process.env.BENCH_ONLY?.split(",");
const wanted = (figure: string) => !only || only.includes(figure);

const median = (xs: number[]) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (n: number) => n.toFixed(2);
const note = (text: string) => process.stderr.write(text + "\n");

const ticksPerSecond = Number(
  execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }),
);
/** When a process started, in ms since the epoch (to the clock tick, 10 ms on Linux). */
function processStartEpochMs(pid: number): number {
  const uptimeMs =
    Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  const bootEpochMs = Date.now() - uptimeMs;
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootEpochMs + (Number(fields[19]) / ticksPerSecond) * 1000;
}

// Where the page's own start-up time goes, read back after the designer is ready.
const pageTimes = `
  const nav = performance.getEntriesByType("navigation")[0];
  const ready = performance.getEntriesByName("velumo-ready")[0];
  const script = performance.getEntriesByType("resource").find((e) => /main\\.js$/.test(e.name));
  return {
    origin: performance.timeOrigin,
    responseEnd: nav.responseEnd,
    scriptEnd: script ? script.responseEnd : null,
    dcl: nav.domContentLoadedEventStart,
    ready: ready ? ready.startTime : nav.domContentLoadedEventEnd,
  };`;

async function startup(): Promise<void> {
  const total: number[] = [];
  const toNavigation: number[] = [];
  const toDocument: number[] = [];
  const toDcl: number[] = [];
  const dclToReady: number[] = [];
  for (let i = 0; i < STARTUP_RUNS; i++) {
    const session = await startSession();
    try {
      await session.waitFor(
        () =>
          session.execute(
            "return document.documentElement.dataset.ready === '1';",
          ),
        { intervalMs: 20, what: "the designer to start" },
      );
      const started = processStartEpochMs(session.driver.program());
      const t = await session.execute(pageTimes);
      total.push(t.origin + t.ready - started);
      toNavigation.push(t.origin - started);
      toDocument.push(t.responseEnd);
      toDcl.push(t.dcl - t.responseEnd);
      dclToReady.push(t.ready - t.dcl);
    } finally {
      await session.quit();
    }
  }
  note(
    `startup medians over ${STARTUP_RUNS} runs: process → navigation ${median(toNavigation).toFixed(0)} ms, ` +
      `navigation → document read ${median(toDocument).toFixed(0)} ms, document → DOMContentLoaded ` +
      `${median(toDcl).toFixed(0)} ms, DOMContentLoaded → ready ${median(dclToReady).toFixed(0)} ms`,
  );
  console.log(`RESULT bench=startup ms=${fmt(median(total))} engine=webkitgtk`);
}

type Run = (body: string) => Promise<Record<string, number>>;

async function figures(
  engine: string,
  run: Run,
  withLoad: boolean,
): Promise<void> {
  if (wanted("prop-change")) {
    const prop = await run(propChange);
    console.log(`RESULT bench=prop-change ms=${fmt(prop.ms)} engine=${engine}`);
  }
  if (wanted("drag-step")) {
    const drag = await run(dragStep);
    console.log(`RESULT bench=drag-step ms=${fmt(drag.ms)} engine=${engine}`);
  }
  if (wanted("import-apply")) await importFigure(engine, run);
  if (wanted("load-10k")) await loadFigure(engine, run, withLoad);
  if (wanted("prop-change-10k") || wanted("undo-10k")) {
    const edit = await run(propChange10k);
    console.log(`RESULT bench=prop-change-10k ms=${fmt(edit.ms)} engine=${engine}`);
    console.log(`RESULT bench=undo-10k ms=${fmt(edit.undoMs)} engine=${engine}`);
  }
}

/** Bytes of a PNG of `side` × `side` RGB pixels, stored without compression (about 3 × side²). */
function storedPng(side: number, seed: number): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(body));
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = 1 + side * 3;
  const pixels = Buffer.alloc(row * side);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side * 3; x++) pixels[y * row + 1 + x] = (x * 7 + y * 13 + seed) & 0xff;
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels, { level: 0 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/**
 * Writes a project of about `megabytes` MB: 200 labels of every type, and pictures of about 36 MB
 * of text each (under WebKit's limit for a picture given as a data URL) filling the rest.
 */
function bigProjectFile(folder: string, megabytes: number): string {
  const picture = "data:image/png;base64," + storedPng(3000, 0).toString("base64");
  const pictures = Math.max(1, Math.round((megabytes * 1e6) / picture.length));
  const types = ["num", "text", "statictext", "barcode", "qr"];
  const labels: Record<string, unknown>[] = Array.from({ length: 200 }, (_, i) => ({
    id: i + 1,
    type: types[i % types.length],
    name: "Etiqueta " + (i + 1),
    x: 20 + (i % 10) * 70,
    y: 20 + Math.floor(i / 10) * 50,
    varData: "A\nB",
    staticText: "Texto " + (i + 1),
  }));
  for (let k = 0; k < pictures; k++) {
    labels.push({
      id: 201 + k,
      type: "image",
      name: "Foto " + (k + 1),
      x: 40 + k * 30,
      y: 600 + k * 20,
      boxW: 3,
      boxH: 3,
      imgSrc: picture,
    });
  }
  const text = JSON.stringify({
    v: 2,
    name: "grande",
    labels,
    canvasW: 794,
    canvasH: 1123,
    bgDataURL: null,
    ts: Date.now(),
  });
  const path = join(folder, "grande.vlmox");
  writeFileSync(path, text);
  note(`big-project: ${(text.length / 1e6).toFixed(0)} MB, ${pictures} pictures`);
  return path;
}

/** One edit on a 300 MB project in the real program: the longest block of the page. */
async function bigProjectFigure(run: Run): Promise<void> {
  const folder = mkdtempSync(join(tmpdir(), "velumo-bench-big-"));
  try {
    const path = bigProjectFile(folder, Number(process.env.BENCH_BIG_MB ?? 300));
    const big = await run(bigProjectEdit(path));
    note(
      `big-project: opened in ${fmt(big.openMs)} ms (longest block ${fmt(big.openBlockMs)} ms), ` +
        `the edit written after ${fmt(big.writeMs)} ms`,
    );
    console.log(`RESULT bench=big-project-edit ms=${fmt(big.ms)} engine=webkitgtk`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function importFigure(engine: string, run: Run): Promise<void> {
  const imported = await run(importApply);
  note(
    `import-apply ${engine}: ${imported.values} values, the apply call itself ${fmt(imported.syncMs)} ms`,
  );
  console.log(
    `RESULT bench=import-apply ms=${fmt(imported.ms)} engine=${engine}`,
  );
}

async function loadFigure(
  engine: string,
  run: Run,
  withLoad: boolean,
): Promise<void> {
  if (withLoad) {
    const load = await run(load10k);
    console.log(
      `RESULT bench=load-10k ms=${fmt(load.ms)} longest_task_ms=${fmt(load.longestTaskMs)}`,
    );
  } else {
    const load = await run(load10k);
    note(
      `load-10k ${engine}: ${fmt(load.ms)} ms, longest task ${fmt(load.longestTaskMs)} ms`,
    );
  }
}

async function realProgram(): Promise<void> {
  if (wanted("startup")) await startup();
  // One fresh program per figure, so that no figure pays for what an earlier one left behind.
  const run: Run = async (body) => {
    const session = await startSession();
    try {
      await session.waitFor(
        () =>
          session.execute(
            "return document.documentElement.dataset.ready === '1';",
          ),
        { what: "the designer to start" },
      );
      // Started here and polled: one long script call would outlast the driver's own time limit.
      await session.execute(
        `window.__bench = null;
         (async () => { ${body} })().then(
           (value) => (window.__bench = { value }),
           (error) => (window.__bench = { error: String(error) }));
         return null;`,
      );
      const answer = await session.waitFor(
        () => session.execute("return window.__bench;"),
        {
          timeoutMs: 1_800_000,
          intervalMs: 500,
          what: "the figure",
        },
      );
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    } finally {
      await session.quit();
    }
  };
  await figures("webkitgtk", run, true);
  if (wanted("big-project-edit")) await bigProjectFigure(run);
}

async function chromium(): Promise<void> {
  const run: Run = async (body) => {
    const app = await openApp();
    try {
      await app.page.waitForFunction(
        () => document.documentElement.dataset.ready === "1",
      );
      return await app.page.evaluate(`(async () => { ${body} })()`);
    } finally {
      await app.close();
    }
  };
  try {
    await figures("chromium", run, false);
  } finally {
    await shutdown();
  }
}

if (engines.includes("webkitgtk")) await realProgram();
if (engines.includes("chromium")) await chromium();
