// Output files made by the real program as a person makes them, and read back with tools nobody here
// wrote: the export dialog driven through WebDriver, the native save dialog answered on the display,
// pages rendered with pdftoppm and barcodes read with zbarimg. Shared by the output tests and the
// output benchmark.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { readPgm } from "../../support/pictures.mjs";
import {
  focusWindow,
  pressKeys,
  topLevelWindows,
  waitUntil,
} from "./xdisplay.mjs";

export const PX_PER_MM = 96 / 25.4;
export const A4 = { canvasW: 794, canvasH: 1123 };

// Opens `record` as a project file of `folder`, as the projects manager's "Cargar" does.
export async function openDesign(session, folder, record) {
  const file = join(folder, `${record.name}.vlmox`);
  writeFileSync(
    file,
    JSON.stringify({ v: 2, bgDataURL: null, ts: 1, ...A4, ...record }),
  );
  const answer = await session.settle(
    `loadDesktopFile(arguments[0], arguments[1]).then(() => currentFilePath)`,
    [file, record.name],
  );
  if (answer.value !== file)
    throw new Error(`the design did not open: ${JSON.stringify(answer)}`);
  return file;
}

// A photograph-like page background (soft blobs of colour under fine grain, the kind of picture that
// defeats a barcode without its quiet zone), given to the designer as the JPEG file of a 300-DPI scan
// the user picked.
export async function loadPhotoBackground(
  session,
  { widthPx = 2480, heightPx = 3508, quality = 0.9 } = {},
) {
  const answer = await session.settle(
    `(async () => {
      const [w, h, quality] = arguments[0];
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext("2d");
      let seed = 7;
      const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
      ctx.fillStyle = "#7a8c5a";
      ctx.fillRect(0, 0, w, h);
      for (let i = 0; i < 60; i++) {
        const x = random() * w, y = random() * h, r = (0.1 + random() * 0.4) * w;
        const g = ctx.createRadialGradient(x, y, 0, x, y, r);
        const c = () => Math.floor(random() * 255);
        g.addColorStop(0, \`rgba(\${c()},\${c()},\${c()},0.8)\`);
        g.addColorStop(1, "rgba(0,0,0,0)");
        ctx.fillStyle = g;
        ctx.fillRect(0, 0, w, h);
      }
      const image = ctx.getImageData(0, 0, w, h);
      for (let i = 0; i < image.data.length; i += 4) {
        const n = (random() - 0.5) * 90;
        image.data[i] += n; image.data[i + 1] += n; image.data[i + 2] += n;
      }
      ctx.putImageData(image, 0, 0);
      const blob = await new Promise((done) => canvas.toBlob(done, "image/jpeg", quality));
      // Recorded as a 300-DPI scan (JFIF density), so the page keeps the A4 size of the design.
      const bytes = new Uint8Array(await blob.arrayBuffer());
      if (String.fromCharCode(...bytes.subarray(6, 10)) !== "JFIF") throw new Error("no JFIF header");
      bytes[13] = 1;
      bytes[14] = bytes[16] = 300 >> 8;
      bytes[15] = bytes[17] = 300 & 0xff;
      await loadImageFile(new File([bytes], "foto.jpg", { type: "image/jpeg" }));
      return !!bgDataURL;
    })()`,
    [[widthPx, heightPx, quality]],
  );
  if (answer.value !== true)
    throw new Error(`no background: ${JSON.stringify(answer)}`);
}

// The windows on the display now, so that a dialog shown afterwards can be told apart.
export const windowsNow = () => new Set(topLevelWindows().map((w) => w.id));

export async function answerSaveDialog(
  target,
  before,
  { timeoutMs = 30000 } = {},
) {
  // Windows made but not shown (the dialog's completion pop-up) cannot take the keyboard.
  const dialog = await waitUntil(
    () => {
      for (const window of topLevelWindows()) {
        if (before.has(window.id) || window.width <= 10) continue;
        try {
          focusWindow(window);
          return window;
        } catch {
          // Not shown: the next one.
        }
      }
      return null;
    },
    { timeoutMs, what: "the save dialog" },
  );
  // The name field has the keyboard; a whole path typed there names folder and file at once.
  pressKeys("ctrl+a");
  execFileSync("xdotool", ["type", "--delay", "5", target], { timeout: 60000 });
  pressKeys("Return");
  // Return may first take the name the completion pop-up offers (the file of that name): it is
  // pressed again while the dialog stays. A file of that name brings the question whether to
  // replace it, "Replace" being its default; pop-ups cannot take the keyboard and are passed over.
  const others = new Set([...before, dialog.id]);
  let looks = 0;
  await waitUntil(
    () => {
      if (!topLevelWindows().some((w) => w.id === dialog.id)) return true;
      for (const window of topLevelWindows().filter(
        (w) => !others.has(w.id) && w.width > 10,
      )) {
        try {
          focusWindow(window);
        } catch {
          continue;
        }
        pressKeys("Return");
        return false;
      }
      if (++looks % 5 === 0) {
        focusWindow(dialog);
        pressKeys("Return");
      }
      return false;
    },
    { timeoutMs: 15000, what: "the save dialog to close" },
  );
}

// The export dialog's format button of `format` ("vector-pdf", "pdf", "png", "jpg").
const formatButton = (format) =>
  `#export-modal [onclick="setExportFormat('${format}')"]`;

// Runs one export through the export dialog: the format, the range, the resolution and the
// background choice as a person sets them, the target answered in the save dialog. Resolves with
// the seconds from the save dialog's close to the file in place (it appears whole, by a rename),
// and what the dialog said at the end.
export async function exportThroughDialog(
  session,
  {
    format,
    from = 1,
    to,
    dpi = 300,
    background = true,
    target,
    timeoutMs = 600000,
  },
) {
  const before = windowsNow();
  await session.execute(
    `if (window.__velumoAlerts) window.__velumoAlerts.length = 0;
     openExportModal();
     document.querySelector(arguments[0]).click();
     document.getElementById("exp-from").value = String(arguments[1]);
     document.getElementById("exp-to").value = String(arguments[2]);
     document.getElementById("exp-scale").value = String(arguments[3]);
     document.getElementById("exp-bg").value = String(arguments[4]);
     // Clicked after this script has returned: the run waits for the save dialog.
     setTimeout(() => document.getElementById("exp-run-btn").click(), 0);
     return null;`,
    [formatButton(format), from, to, dpi, background],
  );
  // Watched from here at once, cheaply: the dialog's own words are read less often, as they cost
  // the page a script each time.
  let inPlace = existsSync(target) ? null : undefined;
  const watch = setInterval(() => {
    if (inPlace === undefined && existsSync(target))
      inPlace = process.hrtime.bigint();
  }, 5);
  let started;
  let outcome;
  try {
    await answerSaveDialog(target, before);
    started = process.hrtime.bigint();
    outcome = await session.waitFor(
      () =>
        session.execute(`
        const text = document.getElementById("exp-progress-text")?.textContent ?? "";
        const button = document.getElementById("exp-run-btn");
        const alerted = window.__velumoAlerts?.length ? window.__velumoAlerts.join("\\n") : "";
        if (alerted) return { failed: alerted };
        if (text.startsWith("✓ Guardado en")) return { done: text };
        return button && !button.disabled ? { stopped: text } : null;`),
      { timeoutMs, intervalMs: 100, what: `the export to ${target}` },
    );
  } finally {
    clearInterval(watch);
  }
  // A file in place before the dialog was seen closed (a run of a few sheets) counts to now.
  const ended =
    inPlace && inPlace > started ? inPlace : process.hrtime.bigint();
  const seconds = Number(ended - started) / 1e9;
  return { seconds, ...outcome };
}

// Catches the designer's alerts, so that a test reads the message instead of a dialog blocking.
export const catchAlerts = (session) =>
  session.execute(
    `window.__velumoAlerts = [];
     window.alert = (message) => { window.__velumoAlerts.push(String(message)); };
     return null;`,
  );

// The memory of the whole program while `work` runs: the proportional set size (shared pages split
// between the processes sharing them) of the host and every web process, sampled every 100 ms.
export async function peakMemoryMb(pids, work) {
  let peak = 0;
  const sample = () => {
    let total = 0;
    for (const pid of pids()) {
      try {
        const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
        total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      } catch {
        // A process that ended has no memory left to count.
      }
    }
    peak = Math.max(peak, total);
  };
  sample();
  const timer = setInterval(sample, 100);
  try {
    const result = await work();
    sample();
    return { result, peakMb: Math.round(peak / 1024) };
  } finally {
    clearInterval(timer);
  }
}

// ---- Reading output back --------------------------------------------------------------------------

const run = (tool, args, options = {}) =>
  execFileSync(tool, args.map(String), {
    maxBuffer: 512 * 1024 * 1024,
    ...options,
  });

export const pdfPages = (pdf) =>
  Number(
    /^Pages:\s+(\d+)/m.exec(run("pdfinfo", [pdf], { encoding: "utf8" }))[1],
  );

// Every page's size in millimetres.
export function pdfPageSizesMm(pdf) {
  const pages = pdfPages(pdf);
  const info = run("pdfinfo", ["-f", 1, "-l", pages, pdf], {
    encoding: "utf8",
  });
  return [
    ...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm),
  ].map(([, w, h]) => ({
    widthMm: (w * 25.4) / 72,
    heightMm: (h * 25.4) / 72,
  }));
}

// pdffonts' table: each font with whether it is embedded.
export function pdfFonts(pdf) {
  const lines = run("pdffonts", [pdf], { encoding: "utf8" })
    .split("\n")
    .slice(2)
    .filter(Boolean);
  return lines.map((line) => {
    const columns = line.trim().split(/\s+/);
    // name type [encoding…] emb sub uni object ID: read from the right.
    return {
      name: columns[0],
      embedded: columns[columns.length - 5] === "yes",
    };
  });
}

export function qpdfCheck(pdf) {
  return run("qpdf", ["--check", pdf], { encoding: "utf8" });
}

// The page rendered to a PNG file at `dpi`.
export function renderPage(pdf, page, dpi, outBase) {
  run("pdftoppm", [
    "-png",
    "-r",
    dpi,
    "-f",
    page,
    "-l",
    page,
    "-singlefile",
    pdf,
    outBase,
  ]);
  return `${outBase}.png`;
}

// The page as grey levels at `dpi`: {width, height, pixels}.
export function pageGrey(pdf, page, dpi) {
  const pgm = run("pdftoppm", [
    "-gray",
    "-r",
    dpi,
    "-f",
    page,
    "-l",
    page,
    pdf,
  ]);
  return readPgm(pgm);
}

// What zbarimg reads in a picture file: ["CODE-128:00000007", "QR-Code:https://…"], sorted.
export function decodeSymbols(picture) {
  let out = "";
  try {
    out = run("zbarimg", ["-q", "--nodbus", "--raw", "-Sbinary", picture], {
      encoding: "utf8",
    });
  } catch (error) {
    // zbarimg ends with 4 when it finds nothing.
    if (error.status !== 4) throw error;
  }
  return out;
}

export function decodeTyped(picture) {
  let out = "";
  try {
    // ITF has no start pattern worth the name, so the noise of a photograph under the symbols
    // now and then reads as a short one; the only ITF printed here is ITF-14.
    out = run("zbarimg", ["-q", "--nodbus", "-Si25.min-length=14", picture], {
      encoding: "utf8",
    });
  } catch (error) {
    if (error.status !== 4) throw error;
  }
  return out.split("\n").filter(Boolean).sort();
}

export const fileBytes = (path) => statSync(path).size;

export { readPgm, readPng } from "../../support/pictures.mjs";

// One ticket of a 105 × 59.4 mm grid (2 across, 5 down) on page `sheet` of `pdf`, read on its own as
// a person checks a cut stack: the code zbarimg reads in it and its text. `base` names the picture.
export function readRaffleTicket(pdf, sheet, slot, base) {
  const px = (mm) => Math.round((mm * 200) / 25.4);
  const [col, row] = [slot % 2, Math.floor(slot / 2)];
  const crop = [
    "-r",
    200,
    "-x",
    px(col * 105),
    "-y",
    px(row * 59.4),
    "-W",
    px(105),
    "-H",
    px(59.4),
  ];
  const pages = ["-f", sheet, "-l", sheet];
  run(
    "pdftoppm",
    [...pages, ...crop, "-png", "-singlefile", pdf, base].map(String),
  );
  const code = run("zbarimg", ["-q", "--nodbus", "--raw", `${base}.png`], {
    encoding: "utf8",
  }).trim();
  const text = run("pdftotext", [...pages, ...crop, pdf, "-"].map(String), {
    encoding: "utf8",
  });
  return { code, text };
}
