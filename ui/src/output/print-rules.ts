// Rules of a print run without a page: the values of a run, what a range may be, and the texts the
// print dialog shows while the pages are prepared and sent.
import outputRules from "../../../output-rules.json";
import { countText } from "./export-rules.ts";

export const NO_LABELS_ALERT = "Agrega al menos una etiqueta primero.";
/** Shown when a run fails on something unforeseen, followed by the reason. */
export const PRINT_ERROR_PREFIX = "No se pudo imprimir: ";
export const EMPTY_RANGE_ALERT =
  "No hay páginas para imprimir: «Hasta hoja» es menor que «Desde hoja» o las copias son menos de 1.";
/** Sheets of one print run at most, as of one run of the output engine. */
export const MAX_PRINT_SHEETS = outputRules.maxSheets;
export const TOO_MANY_SHEETS_ALERT = `Se imprimen hasta ${countText(MAX_PRINT_SHEETS)} hojas por vez: dividí la tirada en partes.`;

export const FINISHING_TEXT = "Enviando a la impresora…";
export const CANCELLED_TEXT = "Impresión cancelada";

/** The fields of the print settings dialog, as typed. */
export interface PrintFields {
  from: string;
  to: string;
  copies: string;
  printBg: string;
}

/** The values of one run, read when "Imprimir" is pressed. */
export interface PrintRun {
  firstSheet: number;
  lastSheet: number;
  copies: number;
  withBackground: boolean;
  /** Pages the run prints: every sheet of the range once per copy; 0 for an empty range. */
  totalPages: number;
}

/** The whole-number reading of a field; `fallback` when it is empty, not a number or 0. */
export function readWholeNumber(text: string, fallback: number): number {
  const n = parseInt(String(text ?? "").trim(), 10);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

export function readPrintRun(fields: PrintFields): PrintRun {
  const firstSheet = readWholeNumber(fields.from, 1);
  const lastSheet = readWholeNumber(fields.to, 100);
  const copies = readWholeNumber(fields.copies, 1);
  // A range that ends before it starts, or copies below zero, make no page at all; the count says so
  // rather than announcing a negative number of pages.
  const totalPages = Math.max(0, lastSheet - firstSheet + 1) * Math.max(0, copies);
  return { firstSheet, lastSheet, copies, withBackground: fields.printBg === "1", totalPages };
}

/** Sheets of the run, each printed `copies` times. */
export function runSheets(run: PrintRun): number {
  return Math.max(0, run.lastSheet - run.firstSheet + 1);
}

/** Why a run cannot be printed, or null when it can. */
export function printRangeProblem(run: PrintRun): string | null {
  if (run.totalPages < 1) return EMPTY_RANGE_ALERT;
  if (runSheets(run) > MAX_PRINT_SHEETS) return TOO_MANY_SHEETS_ALERT;
  return null;
}

/** Where a run stands, as the host reports it with each batch of sheets. */
export type PrintState = "dialog" | "printing" | "printed" | "cancelled" | "failed";

/**
 * The progress bar's share and text once `sheets` of the run's sheets are laid out: while the user
 * chooses the printer the pages are already being prepared.
 */
export function printProgress(
  run: PrintRun,
  sheets: number,
  state: PrintState,
): { fraction: number; text: string } {
  const pages = Math.min(run.totalPages, sheets * run.copies);
  const fraction = run.totalPages > 0 ? pages / run.totalPages : 0;
  const text =
    state === "dialog"
      ? `Elegí la impresora en el diálogo de impresión… (${pages} de ${run.totalPages} página(s) preparadas)`
      : `Generando página ${pages} / ${run.totalPages}…`;
  return { fraction, text };
}

export function startText(totalPages: number): string {
  return `Generando ${totalPages} página(s)…`;
}

export function printedText(printer: string, pages: number): string {
  return `✓ ${pages} página(s) enviadas a ${printer || "la impresora"}`;
}
