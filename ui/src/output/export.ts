// The export dialog in the main program; the drawing and file writing load on the first run.
import "../styles/dialog.css";
import "./export.css";
import dialogMarkup from "./export-modal.html";
import { doc } from "../document/state.ts";
import { exportLastSheet, runRangeText } from "../repeat/sheet-repeat.ts";
import { expose } from "../expose.ts";
import type { Label } from "../document/label.ts";
import type { LabelDrawing, RasterRun } from "./raster.ts";
import { invokeHost } from "../bridge/host.ts";
import { prepareQrPool } from "./qr-pool.ts";
import { setStatusInfo } from "../shell/status.ts";
import { SCREEN_DPI, drawScale } from "./raster-rules.ts";
import { VECTOR_JUDGED_DPI, narrowSymbols, narrowSymbolsText } from "./symbol-resolution.ts";
import {
  EXPORT_ERROR_PREFIX,
  EXPORT_FORMATS,
  FINISHING_TEXT,
  NO_LABELS_ALERT,
  PROGRESS_START_TEXT,
  failureText,
  rangeAccepted,
  rangeAlert,
  readExportRun,
  runProgress,
  savedText,
  targetFileName,
  targetKind,
  type ExportFormat,
  type ExportRun,
} from "./export-rules.ts";

/** The shortest time between two changes of the progress bar during a run. */
const PROGRESS_REPAINT_MS = 1000;

/** The chosen format: "pdf", "vector-pdf", "png" or "jpg". */
let _exportFormat: ExportFormat = "pdf";
/** The run under way, if any: the dialog's "Cancelar" stops it. */
let running: { cancelled: boolean } | null = null;

function el<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

/** The export and its sheet layouts, loaded once on first use (a separate document of the store). */
function loadExportProgram() {
  return import("./export-run.ts");
}

/** Sets the progress bar to `fraction` (0 to 1) of its width and shows `text` under it. */
export function setExportProgress(fraction: number, text: string): void {
  el("exp-progress-bar").style.width = `${Math.max(0, Math.min(1, fraction)) * 100}%`;
  el("exp-progress-text").textContent = text;
}

/** The id of a format's button ("exp-btn-vector" for the vector PDF). */
function formatButtonId(format: ExportFormat): string {
  return format === "vector-pdf" ? "exp-btn-vector" : `exp-btn-${format}`;
}

/**
 * Remembers the format and highlights its button; the others take the plain look. The resolution
 * is offered only for the formats drawn as pictures: the vector PDF has none.
 */
export function setExportFormat(fmt: string): void {
  if (!(EXPORT_FORMATS as readonly string[]).includes(fmt)) return;
  _exportFormat = fmt as ExportFormat;
  for (const f of EXPORT_FORMATS) el(formatButtonId(f)).classList.toggle("active", f === fmt);
  el("exp-scale-field").hidden = fmt === "vector-pdf";
  showSymbolWarning();
}

/** The run the dialog's fields describe now. */
function dialogRun(): ExportRun {
  return readExportRun({
    format: _exportFormat,
    from: el<HTMLInputElement>("exp-from").value,
    to: el<HTMLInputElement>("exp-to").value,
    bg: el<HTMLSelectElement>("exp-bg").value,
    scale: el<HTMLSelectElement>("exp-scale").value,
    projectName: doc.currentProjectName,
  });
}

/**
 * Says in the dialog, before the run, which barcodes and QR codes the chosen format and resolution
 * would draw too fine to read; hidden when every one reads.
 */
export function showSymbolWarning(): void {
  const note = el("exp-symbols-warning");
  const run = dialogRun();
  const vector = run.format === "vector-pdf";
  const dpi = vector ? VECTOR_JUDGED_DPI : run.dpi;
  const scale = vector
    ? dpi / SCREEN_DPI
    : drawScale(dpi, doc.canvasW, run.includeBg, doc.bgNaturalW);
  const last = Math.max(run.firstSheet, run.lastSheet);
  const text = narrowSymbolsText(
    narrowSymbols(doc.labels, run.firstSheet, last, doc.repeat, scale),
    dpi,
    vector,
  );
  note.textContent = text;
  note.hidden = text === "";
}

/** Under the range, with a repeat: how many sheets and tickets the file holds. */
export function showExportTickets(): void {
  const note = el("exp-tickets");
  note.hidden = !doc.repeat;
  if (!doc.repeat) return;
  const from = Number(el<HTMLInputElement>("exp-from").value);
  const to = Number(el<HTMLInputElement>("exp-to").value);
  note.textContent = runRangeText(doc.repeat, from, to);
}

/**
 * Opens the dialog with the first sheet and the default sheet count; the format, like the
 * resolution and the background, stays as last chosen. Needs at least one label.
 */
export function openExportModal(): void {
  if (doc.labels.length === 0) {
    alert(NO_LABELS_ALERT);
    return;
  }
  if (running) {
    // A run still under way is shown as it goes rather than reset.
    el("export-modal").hidden = false;
    return;
  }
  el<HTMLInputElement>("exp-from").value = "1";
  el<HTMLInputElement>("exp-to").value = String(exportLastSheet(doc.labels, doc.repeat));
  showExportTickets();
  el("exp-progress").hidden = true;
  setExportProgress(0, PROGRESS_START_TEXT);
  el<HTMLButtonElement>("exp-run-btn").disabled = false;
  el("exp-close-btn").textContent = "Cancelar";
  setExportFormat(_exportFormat);
  el("export-modal").hidden = false;
  if (doc.labels.some((lb) => lb.type === "qr")) void prepareQrPool();
  // The run's program is loaded, and its first sheets laid out once, while the user chooses, not
  // after the file is chosen; a failure here is the run's to report, if it happens again then.
  loadExportProgram()
    .then((program) => program.warmUpExport())
    .catch(() => undefined);
}

/** Hides the dialog. */
export function closeExportModal(): void {
  el("export-modal").hidden = true;
}

/** "Cancelar": stops the run under way (its file is dropped, nothing is left) and hides the dialog. */
export function cancelExport(): void {
  if (running) running.cancelled = true;
  closeExportModal();
}

/**
 * Exports the chosen range of sheets in the chosen format: asks where to save first (cancelling
 * that does nothing), then writes the file with its progress shown, and says where it went.
 */
export async function runExport(): Promise<void> {
  if (running) return;
  const run = dialogRun();
  if (!rangeAccepted(run)) {
    alert(rangeAlert(run));
    return;
  }
  const button = el<HTMLButtonElement>("exp-run-btn");
  const state = { cancelled: false };
  running = state;
  button.disabled = true;
  try {
    const target = await invokeHost("output_choose_target", {
      defaultName: targetFileName(run),
      kind: targetKind(run),
    });
    if (target === null || target === undefined || state.cancelled) {
      button.disabled = false;
      return;
    }
    if (typeof target !== "string" || target === "") throw new Error("ruta de archivo no válida");
    el("exp-progress").hidden = false;
    const started = performance.now();
    let shownAt = -Infinity;
    setExportProgress(0, runProgress(run, 0, 0).text);
    const program = await loadExportProgram();
    const saved = await program.performExport(run, target, {
      written: (done) => {
        // Every change of the bar repaints the window, in software on many machines, taking the
        // processor from the run itself: once a second shows it moving just as well.
        const now = performance.now();
        if (done < run.total && now - shownAt < PROGRESS_REPAINT_MS) return;
        shownAt = now;
        const p = runProgress(run, done, now - started);
        setExportProgress(p.fraction, p.text);
      },
      finishing: () => setExportProgress(1, FINISHING_TEXT),
      cancelled: () => state.cancelled,
    });
    if (!saved) {
      button.disabled = false;
      return;
    }
    setExportProgress(1, savedText(saved.path));
    setStatusInfo(savedText(saved.path));
    // The run is over: the dialog stays to show where the file went, and closes with "Cerrar".
    el("exp-close-btn").textContent = "Cerrar";
  } catch (error) {
    console.error("Export error:", error);
    alert(EXPORT_ERROR_PREFIX + failureText(error));
    button.disabled = false;
  } finally {
    running = null;
  }
}

/** The rasteriser, reachable by name; it loads with the export program. */
async function renderSheetToCanvas(
  sheetIndex: number,
  includeBg: boolean,
  targetDPI?: number,
  run?: RasterRun,
): Promise<HTMLCanvasElement> {
  const program = await loadExportProgram();
  return program.renderSheetToCanvas(sheetIndex, includeBg, targetDPI, run);
}

async function drawLabelOnCanvas(
  ctx: CanvasRenderingContext2D,
  lb: Label,
  drawing?: Partial<LabelDrawing>,
): Promise<void> {
  const program = await loadExportProgram();
  return program.drawLabelOnCanvas(ctx, lb, drawing);
}

function mountDialog(): void {
  if (document.getElementById("export-modal")) return;
  document.body.insertAdjacentHTML("beforeend", dialogMarkup);
  // Every choice of the dialog (range, resolution, background) may change what reads.
  const modal = el("export-modal");
  modal.addEventListener("input", showSymbolWarning);
  modal.addEventListener("change", showSymbolWarning);
}

expose({
  openExportModal,
  closeExportModal,
  cancelExport,
  setExportFormat,
  showExportTickets,
  showSymbolWarning,
  runExport,
  renderSheetToCanvas,
  drawLabelOnCanvas,
});
Object.defineProperty(window, "_exportFormat", { configurable: true, get: () => _exportFormat });

// The markup goes in at start-up, so that the dialog's ids exist before anything asks for them.
mountDialog();
