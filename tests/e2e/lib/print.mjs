// Printing as a person does it: the designer's print dialog driven through WebDriver, the system's
// print dialog answered on the display, and the file printer's PDF read back. Shared by the print
// tests and the output benchmark.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { readPgm } from "../../support/pictures.mjs";
import { focusWindow, pressKeys, topLevelWindows, waitUntil } from "./xdisplay.mjs";

const identifier = () => process.env.VELUMO_IDENTIFIER || "com.velumo.desktop";

// The system's file printer, by the name the system gives it.
export async function filePrinter(session) {
  const answer = await session.settle(`velumoHost.invoke("print_printers", {})`);
  const names = answer.value?.printers ?? [];
  const name = names.find((n) => /file|archivo/i.test(n));
  if (!name) throw new Error(`no file printer among ${JSON.stringify(answer)}`);
  return name;
}

// What a print to `target` on the file printer leaves in the settings the system's print dialog
// keeps between runs: the next dialog opens on that printer and that file.
export function presetFilePrinter(folders, printer, target) {
  const folder = join(folders.env.XDG_DATA_HOME, identifier());
  mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(folder, "print-settings.ini"),
    `[Print Settings]\nprinter=${printer}\noutput-uri=${pathToFileURL(target).href}\n` +
      "output-file-format=pdf\n",
  );
}

// Whether `file` is a whole PDF: its size has stopped changing and pdfinfo reads it.
function wholePdf(file, last) {
  const size = existsSync(file) ? statSync(file).size : 0;
  const settled = size > 0 && size === last.size;
  last.size = size;
  if (!settled) return false;
  try {
    execFileSync("pdfinfo", [file], { stdio: "pipe" });
    return true;
  } catch {
    return false;
  }
}

/**
 * Opens the print dialog with `printer` chosen once the system has listed it; resolves with the
 * correction the dialog shows for it.
 */
export async function openPrintDialogOn(session, printer) {
  const answer = await session.settle(
    `(async () => {
      openPrintModal();
      const printers = document.getElementById("p-printer");
      const start = performance.now();
      while (![...printers.options].some((o) => o.value === arguments[0])) {
        if (performance.now() - start > 20000) throw new Error("the printer list never came");
        await new Promise((r) => setTimeout(r, 50));
      }
      printers.value = arguments[0];
      showPrinterCorrection();
      return document.getElementById("p-correction").textContent;
    })()`,
    [printer],
  );
  if (answer.rejected !== undefined) throw new Error(`no print dialog: ${JSON.stringify(answer)}`);
  return answer.value;
}

/**
 * Prints the open design: the print dialog's range, copies, background and printer set as a
 * person sets them, "Imprimir" pressed, and the system's dialog (preset to the file printer and
 * `target`, see presetFilePrinter) answered with Return. Resolves with what the dialog said at the
 * end and the seconds from "Imprimir" to the whole file (the system's dialog included) and from the
 * Return to the whole file.
 */
export async function printThroughDialog(
  session,
  { from = 1, to, copies = 1, background = true, printer, target, timeoutMs = 300000 },
) {
  const before = new Set(topLevelWindows().map((w) => w.id));
  await openPrintDialogOn(session, printer);
  await session.execute(
    `if (window.__velumoAlerts) window.__velumoAlerts.length = 0;
     document.getElementById("p-from").value = String(arguments[0]);
     document.getElementById("p-to").value = String(arguments[1]);
     document.getElementById("p-copies").value = String(arguments[2]);
     document.getElementById("p-printbg").value = arguments[3] ? "1" : "0";
     return null;`,
    [from, to, copies, background],
  );
  const last = { size: -1 };
  // Clicked after this script has returned: the run waits for the system's dialog.
  await session.execute(`setTimeout(() => document.getElementById("p-run-btn").click(), 0); return null;`);
  const pressed = process.hrtime.bigint();
  const dialog = await waitUntil(
    () => {
      for (const window of topLevelWindows()) {
        if (before.has(window.id) || window.width <= 10) continue;
        if (!/^(Imprimir|Print)$/.test(window.title)) continue;
        try {
          focusWindow(window);
          return window;
        } catch {
          // Not shown yet.
        }
      }
      return null;
    },
    { timeoutMs: 60000, intervalMs: 50, what: "the system's print dialog" },
  );
  pressKeys("Return");
  const answered = process.hrtime.bigint();
  let whole = null;
  const outcome = await waitUntil(
    async () => {
      if (!whole && wholePdf(target, last)) whole = process.hrtime.bigint();
      const said = await session.execute(`
        const text = document.getElementById("p-progress-text")?.textContent ?? "";
        const alerted = window.__velumoAlerts?.length ? window.__velumoAlerts.join("\\n") : "";
        if (alerted) return { failed: alerted };
        if (text.startsWith("✓")) return { done: text };
        if (text === "Impresión cancelada") return { cancelled: text };
        return null;`);
      if (said?.done && !whole) return null;
      return said;
    },
    { timeoutMs, intervalMs: 100, what: `the print to ${target}` },
  );
  // The dialog goes once answered; if Return was taken elsewhere it is still there to see.
  const dialogLeft = topLevelWindows().some((w) => w.id === dialog.id && w.width > 10);
  const toSeconds = (from) => Number((whole ?? process.hrtime.bigint()) - from) / 1e9;
  return {
    ...outcome,
    dialogLeft,
    seconds: toSeconds(pressed),
    secondsFromDialog: toSeconds(answered),
  };
}

// The pages of a PDF: their count and each one's size in points.
export function pdfPages(file) {
  const info = execFileSync("pdfinfo", ["-f", 1, "-l", 100000, file], { encoding: "utf8" });
  const pages = Number(/^Pages:\s+(\d+)$/m.exec(info)?.[1]);
  const sizes = [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)].map(
    ([, w, h]) => [Number(w), Number(h)],
  );
  return { pages, sizes };
}

// Page `page` of a PDF at `dpi` as grey levels, row by row, from pdftoppm's PGM.
export function pageGrey(file, page, dpi) {
  const pgm = execFileSync("pdftoppm", ["-gray", "-r", dpi, "-f", page, "-l", page, file], {
    maxBuffer: 512 * 1024 * 1024,
  });
  return { ...readPgm(pgm), dpi };
}

// The box of the pixels darker than mid-grey within `area` (mm), in millimetres; null when none.
export function darkBoxMm({ width, height, pixels, dpi }, area) {
  const pxPerMm = dpi / 25.4;
  const x0 = Math.max(0, Math.floor(area.left * pxPerMm));
  const y0 = Math.max(0, Math.floor(area.top * pxPerMm));
  const x1 = Math.min(width, Math.ceil(area.right * pxPerMm));
  const y1 = Math.min(height, Math.ceil(area.bottom * pxPerMm));
  let [left, top, right, bottom] = [Infinity, Infinity, -1, -1];
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      if (pixels[y * width + x] < 128) {
        left = Math.min(left, x);
        right = Math.max(right, x + 1);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y + 1);
      }
    }
  }
  if (right < 0) return null;
  return {
    left: left / pxPerMm,
    top: top / pxPerMm,
    right: right / pxPerMm,
    bottom: bottom / pxPerMm,
  };
}

// Page `page` of a PDF at `dpi` as RGB pixels, from pdftoppm's PPM.
export function pageRgb(file, page, dpi) {
  const ppm = execFileSync("pdftoppm", ["-r", dpi, "-f", page, "-l", page, file], {
    maxBuffer: 512 * 1024 * 1024,
  });
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString("latin1", 0, 64));
  const [, width, height] = header.map(Number);
  return { width, height, rgb: ppm.subarray(header[0].length) };
}

// Pixels of `a` inside `area` (pixels; the whole page by default) that differ from `b` by more
// than anti-aliasing explains: a channel off by more than `tolerance`, with no pixel of `b` within
// one pixel that matches.
export function differingPixels(a, b, area = null, tolerance = 48) {
  const { left, top, right, bottom } = area ?? { left: 0, top: 0, right: a.width, bottom: a.height };
  const close = (i, j) =>
    Math.abs(a.rgb[i] - b.rgb[j]) <= tolerance &&
    Math.abs(a.rgb[i + 1] - b.rgb[j + 1]) <= tolerance &&
    Math.abs(a.rgb[i + 2] - b.rgb[j + 2]) <= tolerance;
  let count = 0;
  for (let y = top; y < bottom; y++) {
    for (let x = left; x < right; x++) {
      const i = (y * a.width + x) * 3;
      if (y < b.height && x < b.width && close(i, (y * b.width + x) * 3)) continue;
      let matched = false;
      for (let dy = -1; dy <= 1 && !matched; dy++) {
        for (let dx = -1; dx <= 1 && !matched; dx++) {
          const nx = x + dx;
          const ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
          matched = close(i, (ny * b.width + nx) * 3);
        }
      }
      if (!matched) count++;
    }
  }
  return count;
}
