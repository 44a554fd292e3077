// Pure rules of the export: the values of a run, the range check, file and entry names, progress texts.
import { DEFAULT_DPI } from "./raster-rules.ts";

export type ExportFormat = "pdf" | "png" | "jpg";
export const EXPORT_FORMATS: readonly ExportFormat[] = ["pdf", "png", "jpg"];

export const MAX_EXPORT_SHEETS = 500;
/** JPEG quality of JPG files and PDF pages, on the encoder's 0-to-1 scale. */
export const JPEG_QUALITY = 0.95;
export const ZIP_DEFLATE_LEVEL = 6;
/**
 * The most encoded image data one file may gather. The PDF writer builds its whole file as one text,
 * and texts of the web view's script engine end near 512 MB; a ZIP's images stay in memory until it
 * is written and its compressed copy joins them, about three times their size at the peak. Beyond
 * these a run would fail at its very end or take the designer down with it, so it stops as soon as
 * it passes them.
 */
export const MAX_PDF_IMAGE_BYTES = 480 * 2 ** 20;
export const MAX_ZIP_IMAGE_BYTES = 512 * 2 ** 20;

/** Why a run stops once its images pass the limit of its file kind. */
export function tooLargeText(kind: "PDF" | "ZIP", limitBytes: number): string {
  return (
    `el ${kind} superaría los ${Math.round(limitBytes / 2 ** 20)} MB que se pueden escribir ` +
    "de una vez: exportá menos hojas por archivo o a menor resolución"
  );
}

/** Counts the encoded bytes a file gathers and throws once they pass `limitBytes`. */
export function sizeGuard(kind: "PDF" | "ZIP", limitBytes: number): (bytes: Uint8Array) => void {
  let total = 0;
  return (bytes) => {
    total += bytes.byteLength;
    if (total > limitBytes) throw new Error(tooLargeText(kind, limitBytes));
  };
}

/** The name used when the project has none. */
export const FALLBACK_PROJECT_NAME = "velumo";

export const NO_LABELS_ALERT = "No hay etiquetas en el proyecto para exportar.";
export const RANGE_ALERT = "El rango debe estar entre 1 y 500 hojas.";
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

/** Whether a run's range may be exported: 1 to 500 sheets. */
export function rangeAccepted(run: Pick<ExportRun, "total">): boolean {
  return run.total >= 1 && run.total <= MAX_EXPORT_SHEETS;
}

/** A sheet number with at least four digits (leading zeros); longer numbers in full. */
export function sheetNumberText(n: number): string {
  const digits = String(Math.abs(n)).padStart(4, "0");
  return n < 0 ? "-" + digits : digits;
}

export function pdfFileName(projectName: string): string {
  return projectName + ".pdf";
}

export function imageFileName(projectName: string, format: "png" | "jpg"): string {
  return projectName + "." + format;
}

export function zipFileName(projectName: string, first: number, last: number): string {
  return `${projectName}_${first}-${last}.zip`;
}

/**
 * A project name as a name inside the archive: separators and control characters become "_", and a
 * name of dots alone ("..") is spelled with "_", so no entry can point outside the archive's folder
 * when it is unpacked.
 */
export function zipSafeName(projectName: string): string {
  const plain = projectName.replace(/[/\\\u0000-\u001f]/g, "_");
  return /^\.*$/.test(plain) ? plain.replace(/\./g, "_") || "_" : plain;
}

/** The name of one sheet's image inside the archive's folder. */
export function zipEntryName(projectName: string, sheet: number, format: "png" | "jpg"): string {
  return `${zipSafeName(projectName)}_${sheetNumberText(sheet)}.${format}`;
}

/** Page size and orientation of the PDF, from the page's size in page px. */
export function pdfPageFormat(
  widthMm: number,
  heightMm: number,
): { widthMm: number; heightMm: number; orientation: "landscape" | "portrait" } {
  return { widthMm, heightMm, orientation: widthMm > heightMm ? "landscape" : "portrait" };
}

export function sheetProgressText(sheet: number, lastSheet: number): string {
  return `Procesando hoja ${sheet} de ${lastSheet}…`;
}

export const PROGRESS_START_TEXT = "Procesando…";
export const PDF_DOWNLOAD_TEXT = "Descargando PDF…";
export const IMAGE_PROGRESS_TEXT = "Generando imagen…";
export const IMAGE_DONE_TEXT = "¡Listo!";
export const ZIP_START_TEXT = "Comprimiendo ZIP…";

/** The progress while the archive is compressed: from 95 % to 100 % with the writer's percentage. */
export function zipProgress(percent: number): { fraction: number; text: string } {
  return {
    fraction: 0.95 + (percent / 100) * 0.05,
    text: `Comprimiendo… ${Math.round(percent)}%`,
  };
}

export function zipDoneText(total: number): string {
  return `✓ ZIP listo — ${total} imágenes`;
}

/** The readable message of a failure, whatever was thrown. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  if (typeof error === "string") return error;
  return String(error);
}
