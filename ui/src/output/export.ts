// The export dialog in the main program; the drawing and file writing load on the first run.
import "../styles/dialog.css";
import "./export.css";
import dialogMarkup from "./export-modal.html";
import { doc } from "../document/state.ts";
import { exportDefaultSheetCount } from "../content/values.ts";
import { expose } from "../expose.ts";
import type { Label } from "../document/label.ts";
import type { LabelDrawing, RasterRun } from "./raster.ts";
import {
  EXPORT_ERROR_PREFIX,
  EXPORT_FORMATS,
  NO_LABELS_ALERT,
  PROGRESS_START_TEXT,
  RANGE_ALERT,
  failureText,
  rangeAccepted,
  readExportRun,
  type ExportFormat,
} from "./export-rules.ts";

/** The chosen format: "pdf", "png" or "jpg". */
let _exportFormat: ExportFormat = "pdf";
/** Counts openings, so that a run finishing late does not close a dialog opened after it began. */
let openings = 0;

/** Pause after each sheet of a PDF or ZIP run, so the page can paint the progress. */
const TICK_MS = 20;
/** The dialog stays up this long after a run, so the user sees it finish. */
const CLOSE_AFTER_MS = 800;

function el<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

/** The export and its heavy writers, loaded once on first use (a separate document of the store). */
function loadExportProgram() {
  return import("./export-run.ts");
}

/** Sets the progress bar to `fraction` (0 to 1) of its width and shows `text` under it. */
export function setExportProgress(fraction: number, text: string): void {
  el("exp-progress-bar").style.width = `${Math.max(0, Math.min(1, fraction)) * 100}%`;
  el("exp-progress-text").textContent = text;
}

/** A wait of 20 ms. */
export function tick(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, TICK_MS));
}

/** Remembers the format and highlights its button; the other two take the plain look. */
export function setExportFormat(fmt: string): void {
  if (!(EXPORT_FORMATS as readonly string[]).includes(fmt)) return;
  _exportFormat = fmt as ExportFormat;
  for (const f of EXPORT_FORMATS) el(`exp-btn-${f}`).classList.toggle("active", f === fmt);
}

/** Opens the dialog with the first sheet, the default sheet count and PDF; needs at least one label. */
export function openExportModal(): void {
  if (doc.labels.length === 0) {
    alert(NO_LABELS_ALERT);
    return;
  }
  openings++;
  el<HTMLInputElement>("exp-from").value = "1";
  el<HTMLInputElement>("exp-to").value = String(exportDefaultSheetCount(doc.labels));
  el("exp-progress").hidden = true;
  setExportProgress(0, PROGRESS_START_TEXT);
  el<HTMLButtonElement>("exp-run-btn").disabled = false;
  setExportFormat("pdf");
  el("export-modal").hidden = false;
}

/** Hides the dialog; a run under way goes on and still hands over its file. */
export function closeExportModal(): void {
  el("export-modal").hidden = true;
}

/** Exports the chosen range of sheets in the chosen format. */
export async function runExport(): Promise<void> {
  const run = readExportRun({
    format: _exportFormat,
    from: el<HTMLInputElement>("exp-from").value,
    to: el<HTMLInputElement>("exp-to").value,
    bg: el<HTMLSelectElement>("exp-bg").value,
    scale: el<HTMLSelectElement>("exp-scale").value,
    projectName: doc.currentProjectName,
  });
  if (!rangeAccepted(run)) {
    alert(RANGE_ALERT);
    return;
  }
  const opening = openings;
  const button = el<HTMLButtonElement>("exp-run-btn");
  el("exp-progress").hidden = false;
  button.disabled = true;
  try {
    const program = await loadExportProgram();
    await program.performExport(run, { progress: setExportProgress, tick });
  } catch (error) {
    console.error("Export error:", error);
    alert(EXPORT_ERROR_PREFIX + failureText(error));
    button.disabled = false;
    return;
  }
  setTimeout(() => {
    if (openings === opening) closeExportModal();
  }, CLOSE_AFTER_MS);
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
}

expose({
  openExportModal,
  closeExportModal,
  setExportFormat,
  runExport,
  tick,
  renderSheetToCanvas,
  drawLabelOnCanvas,
});
Object.defineProperty(window, "_exportFormat", { configurable: true, get: () => _exportFormat });

// The markup goes in at start-up, so that the dialog's ids exist before anything asks for them.
mountDialog();
