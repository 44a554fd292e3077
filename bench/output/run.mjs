// The output benchmark: one job (per A4 sheet a bold 4-digit number, a Code 128 of the 8-digit
// number and a QR code of a URL holding the 4-digit number) written by the real program's export
// and by gLabels' batch tool, side by side on this machine. Prints one RESULT line per run and
// leaves every file it names under build/bench-output/. The program's runs come first, so that a
// slow peer never hides them; bench/README.md says how long the whole takes.
//
//   BENCH_ONLY=sheets=500,tool=glabels xvfb-run -a node bench/output/run.mjs
//
// BENCH_ONLY (or the first argument) selects the runs whose RESULT fields hold one of its
// comma-separated parts ("tool=velumo-cli", "format=png-zip", "sheets=10000"). A peer's run is
// stopped at BENCH_OUTPUT_PEER_SECONDS (600) or BENCH_OUTPUT_PEER_MB (8192) resident, and its line
// then says so in `status=` with the time and peak at the stop.
//
// Seconds: gLabels from its start to its exit (it has no other way in); the program from the moment
// the save dialog is answered to the file in place. Peak memory: gLabels' maximum resident size;
// the program's host and web processes together (proportional set size, sampled every 100 ms),
// since the work is split between them. Reading a process's proportional set size walks its memory
// map, which took processor time from the run it measured (a tenth on two cores): each export is
// timed alone, as gLabels is, and done again to sample its peak. Either is the first export of a
// designer started for it, with the job's design open.
//
// The program's export command (velumo-cli) runs the job timed like gLabels, from process start to
// exit, with no display: for 1 and 500 sheets in pairs with gLabels, one after the other
// (BENCH_OUTPUT_PAIRS pairs, 3 by default), then 10,000 sheets alone. It is one process: its peak
// is its maximum resident size from the same run, which nothing samples.
//
// The program's print (velumo-print) prints 1,000 sheets of the job to the print system's file
// printer, timed from the click on "Imprimir" in the print dialog, through the system's print
// dialog (answered with Return as soon as it shows), until the printed PDF is whole. Its first page
// is laid over the first page of a vector export of the same job at 150 DPI: a status of
// first-page-differs says that they do not agree.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { startSession } from "../../tests/e2e/lib/webdriver.mjs";
import { cappedRun, peerLimits } from "./capped-run.mjs";
import {
  PX_PER_MM,
  catchAlerts,
  exportThroughDialog,
  loadPhotoBackground,
  openDesign,
  peakMemoryMb,
} from "../../tests/e2e/lib/output.mjs";
import {
  differingPixels,
  filePrinter,
  pageRgb,
  pdfPages,
  presetFilePrinter,
  printThroughDialog,
} from "../../tests/e2e/lib/print.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const outDir = join(repo, "build", "bench-output");
// Beside the repository; a worktree elsewhere names it with BENCH_GLABELS_JOB.
const glabelsJob =
  process.env.BENCH_GLABELS_JOB ?? resolve(repo, "..", "shared", "bench", "glabels-job.sh");
const only = (process.env.BENCH_ONLY ?? process.argv[2] ?? "").split(",").filter(Boolean);
// A vector run has no resolution: its name has no "dpi=".
const runName = ({ tool, format, sheets, dpi, background }) =>
  `tool=${tool} format=${format} sheets=${sheets}${dpi ? ` dpi=${dpi}` : ""} background=${background}`;
const wanted = (run) => only.length === 0 || only.some((part) => runName(run).includes(part));

mkdirSync(outDir, { recursive: true });

// A stopped peer may leave no file: its bytes are then 0.
const result = ({ seconds, file, peakMb, status = "ok", ...run }) =>
  console.log(
    `RESULT ${runName(run)} seconds=${seconds.toFixed(2)} ` +
      `bytes=${existsSync(file) ? statSync(file).size : 0} peak_mb=${peakMb} file=${file} ` +
      `status=${status}`,
  );

const note = (text) => process.stderr.write(`bench-output: ${text}\n`);

// ---- gLabels -----------------------------------------------------------------------------------------

/** Pairs of the export command and gLabels on the same job, one after the other. */
const PAIRS = Number(process.env.BENCH_OUTPUT_PAIRS ?? 3);

async function glabels(sheets) {
  const jobDir = join(outDir, `glabels-job-${sheets}`);
  execFileSync("bash", [glabelsJob, jobDir, String(sheets)]);
  const file = join(outDir, `glabels-vector-${sheets}.pdf`);
  rmSync(file, { force: true });
  const run = await cappedRun(
    "glabels-3-batch",
    ["-o", file, join(jobDir, "job.glabels")],
    peerLimits(),
  );
  if (run.status === "failed") {
    throw new Error(`glabels-3-batch failed: ${run.stderr.slice(-2000)}`);
  }
  result({
    tool: "glabels",
    format: "vector-pdf",
    sheets,
    background: "none",
    seconds: run.seconds,
    peakMb: run.peakMb,
    file,
    status: run.status,
  });
}

// ---- The program --------------------------------------------------------------------------------------

// The same job at the same places: positions and sizes in millimetres as the gLabels job has them.
const mm = (n) => Math.round(n * PX_PER_MM * 100) / 100;
const series = (last, digits) => ({ from: 1, to: last, increment: 1, digits });
const benchDesign = (last) => ({
  name: "Banco",
  labels: [
    {
      id: 1,
      type: "num",
      name: "Número",
      x: mm(10.6),
      y: mm(10.6),
      fontFamily: "DejaVu Sans",
      fontSize: 24, // 18 pt
      fontBold: true,
      color: "#000000",
      ...series(last, 4),
    },
    {
      id: 2,
      type: "barcode",
      name: "Código",
      x: mm(10.6),
      y: mm(26.5),
      bcType: "CODE128",
      bcMode: "serie",
      bcWidth: 2.5,
      bcHeight: 60,
      ...series(last, 8),
    },
    {
      id: 3,
      type: "qr",
      name: "QR",
      x: mm(111),
      y: mm(26.5),
      qrSize: Math.round(mm(26.5)),
      varData: "https://velumo.example/t/{N}",
      ...series(last, 4),
    },
  ],
});

// The program's exports, in the order they run. A PNG ZIP over the A4 photo is about 13 MB a sheet
// and takes half a second each to encode: 100 such sheets tell its rate and peak, where 500 took
// ten minutes of the benchmark's thirty.
const VELUMO_RUNS = [
  { format: "vector-pdf", sheets: 500, background: "none" },
  { format: "vector-pdf", sheets: 10000, background: "none" },
  { format: "pdf", sheets: 500, dpi: 300, background: "none" },
  { format: "png-zip", sheets: 500, dpi: 300, background: "none" },
  { format: "png-zip", sheets: 100, dpi: 300, background: "none" },
  { format: "pdf", sheets: 500, dpi: 300, background: "picture" },
  { format: "png-zip", sheets: 100, dpi: 300, background: "picture" },
  { format: "pdf", sheets: 100, dpi: 600, background: "picture" },
  // The photograph as chosen in the window, a JPEG embedded once: the file's size is the point.
  { format: "vector-pdf", sheets: 50, background: "picture" },
];

/** Waits for the designer of `session` to start, then opens the job's design in it. */
async function openJob(session) {
  await session.waitForDocument();
  await session.waitFor(
    () => session.execute("return document.documentElement.dataset.ready === '1';"),
    { timeoutMs: 60000, what: "the designer to start" },
  );
  await catchAlerts(session);
  await session.setTimeouts({ script: 300000 });
  await openDesign(session, session.folders.root, benchDesign(10000));
}

/**
 * Exports `run` into `file` as the first export of a designer just started with the job's design
 * open, as a user's first run of the day; with `sampled`, the peak memory of its processes too.
 */
async function exportInNewDesigner(run, file, sampled) {
  const session = await startSession();
  try {
    await openJob(session);
    // The vector PDF's run is about its size: over a photograph of about 3 MB, the size its goal
    // (under 4 MB for 50 sheets) was set for; the raster runs keep the photograph they always had.
    if (run.background === "picture")
      await loadPhotoBackground(session, run.format === "vector-pdf" ? { quality: 0.8 } : {});
    rmSync(file, { force: true });
    const exportRun = () =>
      exportThroughDialog(session, {
        format: run.format === "png-zip" ? "png" : run.format,
        to: run.sheets,
        dpi: run.dpi ?? 300,
        background: run.background !== "none",
        target: file,
        timeoutMs: 30 * 60 * 1000,
      });
    if (!sampled) return { outcome: await exportRun(), peakMb: null };
    const { result: outcome, peakMb } = await peakMemoryMb(session.driver.children, exportRun);
    return { outcome, peakMb };
  } finally {
    await session.quit();
  }
}

async function velumo() {
  for (const run of VELUMO_RUNS.filter((r) => wanted({ tool: "velumo", ...r }))) {
    const name = `velumo-${run.format}-${run.sheets}-${run.dpi ?? "vector"}-${run.background}`;
    const file = join(outDir, `${name}.${run.format === "png-zip" ? "zip" : "pdf"}`);
    // Timed with nothing beside it, as gLabels is; the peak comes from the same export in a
    // designer started again.
    const timed = await exportInNewDesigner(run, file, false);
    const sampled = timed.outcome.done ? await exportInNewDesigner(run, file, true) : timed;
    if (!timed.outcome.done || !sampled.outcome.done) {
      note(`${name}: the export did not finish: ${JSON.stringify(sampled.outcome)}`);
      continue;
    }
    result({
      tool: "velumo",
      ...run,
      seconds: timed.outcome.seconds,
      peakMb: sampled.peakMb,
      file,
    });
  }
}

// ---- The program's print ----------------------------------------------------------------------------

/**
 * Prints `sheets` sheets of the job on the file printer in a designer started for it; with
 * `sampled`, the peak memory of its processes too. Also exports the job's first sheet as a vector
 * PDF beside it, to compare their first pages.
 */
async function printInNewDesigner(sheets, file, sampled) {
  const session = await startSession();
  try {
    await openJob(session);
    const printer = await filePrinter(session);
    presetFilePrinter(session.folders, printer, file);
    rmSync(file, { force: true });
    const print = () =>
      printThroughDialog(session, {
        from: 1,
        to: sheets,
        printer,
        target: file,
        timeoutMs: 600000,
      });
    if (!sampled) {
      const outcome = await print();
      const firstSheet = file.replace(/\.pdf$/, "-export-1.pdf");
      rmSync(firstSheet, { force: true });
      const exported = await exportThroughDialog(session, {
        format: "vector-pdf",
        to: 1,
        target: firstSheet,
      });
      return {
        outcome,
        peakMb: null,
        firstSheet: exported.done ? firstSheet : null,
      };
    }
    const { result: outcome, peakMb } = await peakMemoryMb(session.driver.children, print);
    return { outcome, peakMb };
  } finally {
    await session.quit();
  }
}

async function velumoPrint(sheets) {
  const file = join(outDir, `velumo-print-${sheets}.pdf`);
  const timed = await printInNewDesigner(sheets, file, false);
  const sampled = timed.outcome.done ? await printInNewDesigner(sheets, file, true) : timed;
  if (!timed.outcome.done || !sampled.outcome.done) {
    note(`velumo-print: the print did not finish: ${JSON.stringify(sampled.outcome)}`);
    return;
  }
  let status = "ok";
  const printedPages = pdfPages(file).pages;
  if (printedPages !== sheets) {
    status = `pages:${printedPages}`;
  } else if (!timed.firstSheet) {
    status = "no-export-to-compare";
  } else {
    const printed = pageRgb(file, 1, 150);
    const exported = pageRgb(timed.firstSheet, 1, 150);
    const differing =
      printed.width === exported.width && printed.height === exported.height
        ? differingPixels(printed, exported) + differingPixels(exported, printed)
        : Infinity;
    if (differing > 0) status = `first-page-differs:${differing}px`;
  }
  note(
    `velumo-print: ${timed.outcome.seconds.toFixed(2)} s from "Imprimir", ` +
      `${timed.outcome.secondsFromDialog.toFixed(2)} s from the system dialog's Return`,
  );
  result({
    tool: "velumo-print",
    format: "pdf",
    sheets,
    background: "none",
    seconds: timed.outcome.seconds,
    peakMb: sampled.peakMb,
    file,
    status,
  });
}

// ---- The program's export command ---------------------------------------------------------------------

// `velumo-desktop export` on the same job, timed as gLabels is: from the process's start to its
// exit (the file is in place before it exits), by /usr/bin/time, which also gives its maximum
// resident size, with nothing else running and no display.
async function velumoCli(sheets) {
  const project = join(outDir, `cli-job-${sheets}.vlmox`);
  writeFileSync(
    project,
    JSON.stringify({
      v: 2,
      bgDataURL: null,
      ts: 1,
      canvasW: 794,
      canvasH: 1123,
      ...benchDesign(sheets),
    }),
  );
  const file = join(outDir, `velumo-cli-vector-${sheets}.pdf`);
  const env = { ...process.env };
  delete env.DISPLAY; // as from a scheduled job on a server
  rmSync(file, { force: true });
  const timed = spawnSync(
    "/usr/bin/time",
    ["-f", "TIME %e %M", process.env.VELUMO_HOST_BIN, "export", project, "--out", file],
    { env, encoding: "utf8" },
  );
  const [, seconds, peakKb] = /TIME ([\d.]+) (\d+)/.exec(timed.stderr) ?? [];
  if (timed.status !== 0 || seconds === undefined) {
    note(`velumo-cli: status ${timed.status}: ${timed.stderr.trim()}`);
    return;
  }
  result({
    tool: "velumo-cli",
    format: "vector-pdf",
    sheets,
    background: "none",
    seconds: Number(seconds),
    peakMb: Math.round(Number(peakKb) / 1024),
    file,
  });
}

const cliRun = (sheets) => ({
  tool: "velumo-cli",
  format: "vector-pdf",
  sheets,
  background: "none",
});
const peerRun = (sheets) => ({
  tool: "glabels",
  format: "vector-pdf",
  sheets,
  background: "none",
});

note(`load before: ${execFileSync("uptime", { encoding: "utf8" }).trim()}`);
await velumo();
const print = {
  tool: "velumo-print",
  format: "pdf",
  sheets: 1000,
  background: "none",
};
if (wanted(print)) await velumoPrint(print.sheets);
for (const sheets of [1, 500]) {
  for (let pair = 0; pair < PAIRS; pair++) {
    if (wanted(cliRun(sheets))) await velumoCli(sheets);
    if (wanted(peerRun(sheets))) await glabels(sheets);
  }
}
if (wanted(cliRun(10000))) await velumoCli(10000);
if (wanted(peerRun(10000))) await glabels(10000);
note(`load after: ${execFileSync("uptime", { encoding: "utf8" }).trim()}`);
