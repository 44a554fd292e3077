// Pure rules of the export: the values of a run, the range check, file and entry names, progress texts.
// The formats, the kinds of file and the limits come from output-rules.json, which the host is
// built from too.
import { visibleFileStem } from "../document/file-names.ts";
import outputRules from "../../../output-rules.json";
import { DEFAULT_DPI } from "./raster-rules.ts";

/** "pdf", "png" and "jpg" are pictures of the sheets at a resolution; "vector-pdf" keeps text and bars as vectors. */
export type ExportFormat = "pdf" | "png" | "jpg" | "vector-pdf";
export const EXPORT_FORMATS = outputRules.formats as readonly ExportFormat[];

/** The most sheets one run may hold: pictures of sheets are heavy, vector pages light. */
export const MAX_EXPORT_SHEETS = outputRules.maxPictureSheets;
export const MAX_VECTOR_SHEETS = outputRules.maxSheets;
/** JPEG quality of JPG files and raster PDF pages, on the encoder's 0-to-100 scale. */
export const JPEG_QUALITY = outputRules.jpegQuality;

/** The name used when the project has none. */
export const FALLBACK_PROJECT_NAME = "velumo";

export const NO_LABELS_ALERT = "No hay etiquetas en el proyecto para exportar.";
export const EXPORT_ERROR_PREFIX = "Error al exportar: ";

/** A whole-number field of the dialog: its integer reading, or `fallback` when empty, not a number or 0. */
export function readWholeNumber(text: string, fallback: number): number {
  const n = parseInt(String(text), 10);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

/** What one run does, read from the dialog's fields when "Exportar" is pressed. */
export interface ExportRun {
  format: ExportFormat;
  firstSheet: number;
  lastSheet: number;
  total: number;
  includeBg: boolean;
  dpi: number;
  projectName: string;
}

export function readExportRun(fields: {
  format: ExportFormat;
  from: string;
  to: string;
  bg: string;
  scale: string;
  projectName: string;
}): ExportRun {
  const firstSheet = readWholeNumber(fields.from, 1);
  const lastSheet = readWholeNumber(fields.to, 1);
  const dpi = parseInt(fields.scale, 10);
  return {
    format: fields.format,
    firstSheet,
    lastSheet,
    total: lastSheet - firstSheet + 1,
    includeBg: fields.bg === "true",
    dpi: Number.isFinite(dpi) && dpi > 0 ? dpi : DEFAULT_DPI,
    projectName: fields.projectName || FALLBACK_PROJECT_NAME,
  };
}

/** The most sheets a run of this format may hold. */
export function maxSheets(format: ExportFormat): number {
  return format === "vector-pdf" ? MAX_VECTOR_SHEETS : MAX_EXPORT_SHEETS;
}

/** Whether a run's range may be exported: 1 to 500 sheets, or to 100,000 as a vector PDF. */
export function rangeAccepted(run: Pick<ExportRun, "firstSheet" | "total" | "format">): boolean {
  return run.firstSheet >= 1 && run.total >= 1 && run.total <= maxSheets(run.format);
}

/** A count with "." between thousands, as the messages write numbers: 100000 gives "100.000". */
export function countText(n: number): string {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
}

/**
 * The message of a range the format does not accept: the range asked for and why it is refused. A
 * last sheet can come from a default (the command line's, the dialog's), so it is named too.
 */
export function rangeAlert(
  run: Pick<ExportRun, "format" | "firstSheet" | "lastSheet" | "total">,
): string {
  const asked = `No se puede exportar de la hoja ${run.firstSheet} a la ${run.lastSheet}: `;
  // A sheet before the first would take values before the series' start.
  if (run.firstSheet < 1) return asked + "la primera hoja es la 1.";
  if (run.total < 1) return asked + "la primera hoja es posterior a la última.";
  return (
    asked +
    `son ${countText(run.total)} hojas y ` +
    (run.format === "vector-pdf" ? "un PDF vectorial" : "un archivo de este formato") +
    ` admite como máximo ${countText(maxSheets(run.format))}.`
  );
}

/** What kind of file a run writes: a PDF, one image, or a ZIP of images. */
export type TargetKind = "pdf" | "png" | "jpg" | "zip";

export function targetKind(run: Pick<ExportRun, "format" | "total">): TargetKind {
  if (run.format === "pdf" || run.format === "vector-pdf") return "pdf";
  return run.total === 1 ? run.format : "zip";
}

/** The name the save dialog proposes for a run's file. */
export function targetFileName(
  run: Pick<ExportRun, "format" | "total" | "projectName" | "firstSheet" | "lastSheet">,
): string {
  const kind = targetKind(run);
  if (kind === "pdf") return pdfFileName(run.projectName);
  if (kind === "zip") return zipFileName(run.projectName, run.firstSheet, run.lastSheet);
  return imageFileName(run.projectName, kind);
}

/** A sheet number with at least four digits (leading zeros); longer numbers in full. */
export function sheetNumberText(n: number): string {
  const digits = String(Math.abs(n)).padStart(4, "0");
  return n < 0 ? "-" + digits : digits;
}

export function pdfFileName(projectName: string): string {
  return visibleFileStem(projectName) + ".pdf";
}

export function imageFileName(projectName: string, format: "png" | "jpg"): string {
  return visibleFileStem(projectName) + "." + format;
}

export function zipFileName(projectName: string, first: number, last: number): string {
  return `${visibleFileStem(projectName)}_${first}-${last}.zip`;
}

/**
 * A project name as a name inside the archive: separators and control characters become "_", and
 * leading dots too, so no entry can point outside the archive's folder when it is unpacked ("..")
 * nor be hidden once it is (".oculto").
 */
export function zipSafeName(projectName: string): string {
  return visibleFileStem(projectName.replace(/[/\\\u0000-\u001f]/g, "_")) || "_";
}

/** The name of one sheet's image inside the archive's folder. */
export function zipEntryName(projectName: string, sheet: number, format: "png" | "jpg"): string {
  return `${zipSafeName(projectName)}_${sheetNumberText(sheet)}.${format}`;
}

export function sheetProgressText(sheet: number, lastSheet: number): string {
  return `Procesando hoja ${sheet} de ${lastSheet}…`;
}

/** How long the rest of a run will take, judged from the pace so far; "" until there is a pace. */
export function timeLeftText(elapsedMs: number, done: number, total: number): string {
  if (!(done > 0) || !(elapsedMs > 0) || done >= total) return "";
  const seconds = Math.ceil(((total - done) * elapsedMs) / done / 1000);
  if (seconds < 60) return `faltan ${seconds} s`;
  const minutes = Math.floor(seconds / 60);
  return `faltan ${minutes} min ${String(seconds % 60).padStart(2, "0")} s`;
}

/** The progress of a run once `done` of `total` sheets are written. */
export function runProgress(
  run: Pick<ExportRun, "firstSheet" | "lastSheet" | "total">,
  done: number,
  elapsedMs: number,
): { fraction: number; text: string } {
  const sheet = Math.min(run.firstSheet + done, run.lastSheet);
  const left = timeLeftText(elapsedMs, done, run.total);
  return {
    fraction: run.total > 0 ? done / run.total : 0,
    text: sheetProgressText(sheet, run.lastSheet) + (left ? ` · ${left}` : ""),
  };
}

/** Why a run did not start: the picture of an image label cannot be decoded. */
export function undecodableLabelPictureText(labelName: string): string {
  return (
    `la imagen de la etiqueta «${labelName}» no se puede leer (el archivo está dañado o ` +
    "incompleto). Cargala de nuevo o borrá la etiqueta"
  );
}

export const PROGRESS_START_TEXT = "Procesando…";
export const FINISHING_TEXT = "Terminando el archivo…";

/** The last words of a run: where its file is. */
export function savedText(path: string): string {
  return `✓ Guardado en ${path}`;
}

/** The readable message of a failure, whatever was thrown. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  if (typeof error === "string") return error;
  return String(error);
}
