// The repeat dialog's rules that need no page: its fields read into a repeat, the run it proposes,
// and the texts it shows.
import {
  MAX_COPIES,
  MAX_SHEETS,
  copiesPerSheet,
  runTicketsText,
  ticketBoxesPx,
  ticketIndex,
  type RepeatOrder,
  type SheetRepeat,
} from "./sheet-repeat.ts";
import { exportDefaultSheetCount, type LabelFields } from "../content/values.ts";

/** The dialog's fields as typed. */
export interface RepeatFields {
  ticketWMm: string;
  ticketHMm: string;
  columns: string;
  rows: string;
  offsetXMm: string;
  offsetYMm: string;
  gapXMm: string;
  gapYMm: string;
  order: string;
  sheets: string;
  cropMarks: boolean;
  /** null when every label is part of the ticket. */
  labelIds: number[] | null;
}

const decimal = (text: string) => (text.trim() === "" ? NaN : Number(text.replace(",", ".")));

/** The repeat the fields describe, or the Spanish reason it cannot be made. */
export function repeatFromFields(f: RepeatFields): SheetRepeat | string {
  const w = decimal(f.ticketWMm);
  const h = decimal(f.ticketHMm);
  if (!(w > 0) || !(h > 0)) return "El ancho y el alto del boleto tienen que ser mayores que 0 mm.";
  const columns = decimal(f.columns);
  const rows = decimal(f.rows);
  if (!Number.isInteger(columns) || !Number.isInteger(rows) || columns < 1 || rows < 1) {
    return "Las columnas y las filas tienen que ser números enteros desde 1.";
  }
  if (columns * rows > MAX_COPIES) {
    return `Una hoja lleva como máximo ${MAX_COPIES} boletos (pediste ${columns * rows}).`;
  }
  const [ox, oy] = [decimal(f.offsetXMm || "0"), decimal(f.offsetYMm || "0")];
  const [gx, gy] = [decimal(f.gapXMm || "0"), decimal(f.gapYMm || "0")];
  if (![ox, oy, gx, gy].every(Number.isFinite))
    return "Los márgenes y separaciones son números en mm.";
  if (gx < 0 || gy < 0) return "Las separaciones no pueden ser negativas.";
  const sheets = decimal(f.sheets);
  if (!Number.isInteger(sheets) || sheets < 1 || sheets > MAX_SHEETS) {
    return `Las hojas de la tirada son un número entero de 1 a ${MAX_SHEETS.toLocaleString("es-AR")}.`;
  }
  if (f.labelIds !== null && f.labelIds.length === 0) {
    return "Marcá al menos una etiqueta del boleto.";
  }
  const order: RepeatOrder = f.order === "orden" ? "orden" : "cortar-apilar";
  return {
    labelIds: f.labelIds,
    ticketWMm: w,
    ticketHMm: h,
    columns,
    rows,
    offsetXMm: ox,
    offsetYMm: oy,
    gapXMm: gx,
    gapYMm: gy,
    order,
    sheets,
    cropMarks: f.cropMarks,
  };
}

/** The sheets a new repeat proposes: the first series' tickets spread over the copies of a sheet. */
export function proposedSheets(labels: readonly LabelFields[], copies: number): number {
  return Math.max(1, Math.ceil(exportDefaultSheetCount(labels) / Math.max(1, copies)));
}

/** How the tickets fall on the sheets, in the user's words, from the rule itself. */
export function orderNote(r: SheetRepeat): string {
  const n = (sheetIndex: number, slot: number) => ticketIndex(r, sheetIndex, slot) + 1;
  const last = copiesPerSheet(r) - 1;
  if (r.order === "orden") {
    return `Hoja 1: boletos ${n(0, 0)} a ${n(0, last)}; hoja 2: ${n(1, 0)} a ${n(1, last)}…`;
  }
  const firsts = [0, 1, 2].filter((s) => s <= last).map((s) => n(0, s));
  return (
    `Hoja 1: boletos ${firsts.join(", ")}${last > 2 ? "…" : ""}; ` +
    `hoja 2: ${n(1, 0)}, ${n(1, Math.min(1, last))}… Al cortar, cada pila queda en orden.`
  );
}

/** The grid's problem on a page of this size, or null when every ticket fits on it. */
export function gridProblem(
  r: SheetRepeat,
  pageWidthPx: number,
  pageHeightPx: number,
): string | null {
  const boxes = ticketBoxesPx(r);
  const right = Math.max(...boxes.map(([x, , w]) => x + w));
  const bottom = Math.max(...boxes.map(([, y, , h]) => y + h));
  const left = Math.min(...boxes.map(([x]) => x));
  const top = Math.min(...boxes.map(([, y]) => y));
  // Half a pixel of slack: grids that fill A4 exactly land a hair past its whole-pixel size.
  const fits =
    left >= -0.5 && top >= -0.5 && right <= pageWidthPx + 0.5 && bottom <= pageHeightPx + 0.5;
  return fits
    ? null
    : "La grilla se sale de la hoja: los boletos de afuera no se imprimen enteros.";
}

/** The dialog's summary line. */
export function repeatSummary(r: SheetRepeat): string {
  return runTicketsText(r, r.sheets);
}
