// The repeat of one ticket across the sheet: its grid, which labels it holds, and which value each
// copy takes. Pure: the record, the sheet layout, the dialogs and the tests all read it from here.
import { MM_TO_PX } from "../document/units.ts";
import {
  exportDefaultSheetCount,
  formatPlainNumber,
  hasSeries,
  labelValueOnSheet,
  printDefaultLastSheet,
  readNumber,
  seriesSheetCount,
  seriesValue,
  type LabelFields,
} from "../content/values.ts";

/**
 * How the copies of a sheet are numbered: "orden" gives sheet 1 the tickets 1–10 and sheet 2 the
 * tickets 11–20; "cortar-apilar" gives slot c of sheet i the ticket i + c × sheets, so that each
 * stack comes out in order once the run is cut.
 */
export type RepeatOrder = "orden" | "cortar-apilar";

export const REPEAT_ORDERS: readonly { value: RepeatOrder; caption: string }[] = [
  { value: "cortar-apilar", caption: "Para cortar y apilar" },
  { value: "orden", caption: "En orden" },
];

/** The repeat as the project record stores it (key `repeat`, present only when the page repeats). */
export interface SheetRepeat {
  /** Ids of the labels of one ticket, in any order; null repeats every label of the page. */
  labelIds: number[] | null;
  /** Ticket size in mm. */
  ticketWMm: number;
  ticketHMm: number;
  /** Grid: tickets across and down; slots are counted across first, then down. */
  columns: number;
  rows: number;
  /** Top-left corner of the first ticket on the page, in mm. */
  offsetXMm: number;
  offsetYMm: number;
  /** Space between neighbouring tickets, in mm. */
  gapXMm: number;
  gapYMm: number;
  order: RepeatOrder;
  /** Sheets of the run: cut-and-stack numbering needs it, and the output dialogs propose it. */
  sheets: number;
  /** Hairline crop marks outside the tickets, in print and every export. */
  cropMarks: boolean;
}

/** A common grid, offered in the repeat dialog. */
export interface RepeatPreset {
  caption: string;
  ticketWMm: number;
  ticketHMm: number;
  columns: number;
  rows: number;
  offsetXMm: number;
  offsetYMm: number;
  gapXMm: number;
  gapYMm: number;
}

function preset(
  caption: string,
  w: number,
  h: number,
  cols: number,
  rows: number,
  ox = 0,
  oy = 0,
  gx = 0,
  gy = 0,
): RepeatPreset {
  return {
    caption,
    ticketWMm: w,
    ticketHMm: h,
    columns: cols,
    rows,
    offsetXMm: ox,
    offsetYMm: oy,
    gapXMm: gx,
    gapYMm: gy,
  };
}

/** Common layouts on A4 (210 × 297 mm); the first is what a new repeat starts from. */
export const REPEAT_PRESETS: readonly RepeatPreset[] = [
  preset("2 × 5 en A4 — boletos de 105 × 59,4 mm", 105, 59.4, 2, 5),
  preset("1 × 4 en A4 — entradas de 210 × 74,25 mm", 210, 74.25, 1, 4),
  preset("2 × 4 en A4 — vales de 105 × 74,25 mm", 105, 74.25, 2, 4),
  preset("2 × 2 en A4 — 105 × 148,5 mm", 105, 148.5, 2, 2),
  preset("3 × 7 en A4 — etiquetas de 70 × 42,3 mm", 70, 42.3, 3, 7, 0, 0.45),
  preset("3 × 8 en A4 — etiquetas de 70 × 37 mm", 70, 37, 3, 8, 0, 0.5),
  preset("2 × 5 en A4 con márgenes — 90 × 50 mm, con marcas", 90, 50, 2, 5, 10, 13.5, 10, 10),
];

/** Most copies one sheet may hold: past this the design surface and every sheet grow needlessly. */
export const MAX_COPIES = 400;
/** Most sheets a repeat's run may count. */
export const MAX_SHEETS = 1_000_000;

/** A repeat made from a preset, for a run of `sheets` sheets. */
export function repeatFromPreset(p: RepeatPreset, sheets: number): SheetRepeat {
  return {
    labelIds: null,
    ticketWMm: p.ticketWMm,
    ticketHMm: p.ticketHMm,
    columns: p.columns,
    rows: p.rows,
    offsetXMm: p.offsetXMm,
    offsetYMm: p.offsetYMm,
    gapXMm: p.gapXMm,
    gapYMm: p.gapYMm,
    order: "cortar-apilar",
    sheets: Math.max(1, Math.min(MAX_SHEETS, Math.round(sheets) || 1)),
    cropMarks: p.offsetXMm > 0 || p.offsetYMm > 0,
  };
}

/** Copies on one sheet. */
export function copiesPerSheet(r: SheetRepeat): number {
  return r.columns * r.rows;
}

/** Tickets a run of `sheets` sheets holds. */
export function ticketCount(r: SheetRepeat, sheets: number): number {
  return sheets * copiesPerSheet(r);
}

/**
 * The value index of slot `slot` of sheet `sheetIndex` (both 0-based): the sheet index its labels
 * are evaluated at, so that every label type advances per copy by the one value rule.
 */
export function ticketIndex(r: SheetRepeat, sheetIndex: number, slot: number): number {
  return r.order === "cortar-apilar"
    ? sheetIndex + slot * r.sheets
    : sheetIndex * copiesPerSheet(r) + slot;
}

/** What a label shows in slot `slot` of sheet `sheetIndex`. */
export function labelValueInSlot(
  lb: LabelFields,
  r: SheetRepeat,
  sheetIndex: number,
  slot: number,
): string {
  return labelValueOnSheet(lb, ticketIndex(r, sheetIndex, slot));
}

/** Whether a label belongs to the repeated ticket (the others are drawn once per sheet). */
export function repeatsLabel(r: SheetRepeat, lb: { id?: unknown }): boolean {
  return r.labelIds === null || r.labelIds.includes(Number(lb.id));
}

/**
 * Values of a label's series one sheet of the run prints: every copy's for a label of the ticket,
 * one for a label drawn once per sheet.
 */
export function valuesPerSheet(r: SheetRepeat, lb: LabelFields): number {
  return repeatsLabel(r, lb) ? copiesPerSheet(r) : 1;
}

/** The values a repeated page's run prints of one series: the first, the last and how many. */
export interface RunSeries {
  first: number;
  last: number;
  count: number;
}

/**
 * The series a label prints over the repeat's run. Under a repeat the run, not the label's `to`,
 * decides where the series ends: this is the range the panel shows and every output prints.
 */
export function runSeries(lb: LabelFields, r: SheetRepeat): RunSeries {
  const count = r.sheets * valuesPerSheet(r, lb);
  return { first: seriesValue(lb, 0), last: seriesValue(lb, count - 1), count };
}

/**
 * The label as its series runs: under a repeat its `to` is the last value the run prints, so that
 * whatever reads the range (the next series, the dialogs) reads what prints.
 */
export function seriesAsPrinted<T extends LabelFields>(lb: T, r: SheetRepeat | null): T {
  if (!r || !hasSeries(lb)) return lb;
  return { ...lb, to: runSeries(lb, r).last };
}

/**
 * The sheets a run needs so that a label's series reaches `to`: every value from `from` to `to`
 * printed, the last sheet filled up with the values that follow.
 */
export function sheetsToReach(lb: LabelFields, r: SheetRepeat, to: number): number {
  const values = seriesSheetCount({ ...lb, to });
  return Math.min(MAX_SHEETS, Math.max(1, Math.ceil(values / valuesPerSheet(r, lb))));
}

/** The panel's line under a repeated series: what the run prints of it, and what sets it. */
export function runSeriesNote(lb: LabelFields, r: SheetRepeat): string {
  const { first, last } = runSeries(lb, r);
  const n = (k: number) => k.toLocaleString("es-AR");
  const range = `del ${formatPlainNumber(first)} al ${formatPlainNumber(last)}`;
  const perSheet = valuesPerSheet(r, lb);
  const run =
    perSheet === 1
      ? `Una vez por hoja: ${r.sheets === 1 ? "la hoja" : `las ${n(r.sheets)} hojas`} de la tirada`
      : `Repetida en la hoja: ${n(r.sheets)} ${r.sheets === 1 ? "hoja" : "hojas"} × ${n(perSheet)} copias`;
  return `${run} imprime${r.sheets === 1 && perSheet === 1 ? "" : "n"} ${range}. «Hasta» cambia las hojas de la tirada.`;
}

/** How far slot `slot` lies from the first ticket, in page px. */
export function slotOffsetPx(r: SheetRepeat, slot: number): { dx: number; dy: number } {
  const col = slot % r.columns;
  const row = Math.floor(slot / r.columns);
  return {
    dx: col * (r.ticketWMm + r.gapXMm) * MM_TO_PX,
    dy: row * (r.ticketHMm + r.gapYMm) * MM_TO_PX,
  };
}

/** Every ticket's box on the sheet, [x, y, w, h] in page px, slot by slot. */
export function ticketBoxesPx(r: SheetRepeat): [number, number, number, number][] {
  const boxes: [number, number, number, number][] = [];
  const w = r.ticketWMm * MM_TO_PX;
  const h = r.ticketHMm * MM_TO_PX;
  for (let slot = 0; slot < copiesPerSheet(r); slot++) {
    const { dx, dy } = slotOffsetPx(r, slot);
    boxes.push([r.offsetXMm * MM_TO_PX + dx, r.offsetYMm * MM_TO_PX + dy, w, h]);
  }
  return boxes;
}

/** Crop marks: a quarter point wide, 4 mm long, 1 mm clear of the tickets. */
export const CROP_MARK_WIDTH_PX = 96 / 72 / 4;
const CROP_MARK_LENGTH_PX = 4 * MM_TO_PX;
const CROP_MARK_CLEARANCE_PX = 1 * MM_TO_PX;

/**
 * The crop marks of a grid as filled rectangles [x, y, w, h, …] in page px: at every cut line, in
 * the margin around the grid, never over a ticket. The parts that fall off the page are left out.
 */
export function cropMarkRects(r: SheetRepeat, pageWidthPx: number, pageHeightPx: number): number[] {
  const boxes = ticketBoxesPx(r);
  const xs = [...new Set(boxes.flatMap(([x, , w]) => [x, x + w]).map(round3))].sort(
    (a, b) => a - b,
  );
  const ys = [...new Set(boxes.flatMap(([, y, , h]) => [y, y + h]).map(round3))].sort(
    (a, b) => a - b,
  );
  const left = xs[0];
  const right = xs[xs.length - 1];
  const top = ys[0];
  const bottom = ys[ys.length - 1];
  const half = CROP_MARK_WIDTH_PX / 2;
  const out: number[] = [];
  const span = (a: number, b: number, limit: number): [number, number] | null => {
    const lo = Math.max(0, a);
    const hi = Math.min(limit, b);
    return hi - lo > 0.5 ? [lo, hi] : null;
  };
  for (const x of xs) {
    for (const [a, b] of [
      [top - CROP_MARK_CLEARANCE_PX - CROP_MARK_LENGTH_PX, top - CROP_MARK_CLEARANCE_PX],
      [bottom + CROP_MARK_CLEARANCE_PX, bottom + CROP_MARK_CLEARANCE_PX + CROP_MARK_LENGTH_PX],
    ]) {
      const s = span(a, b, pageHeightPx);
      if (s && x >= 0 && x <= pageWidthPx)
        out.push(round3(x - half), round3(s[0]), CROP_MARK_WIDTH_PX, round3(s[1] - s[0]));
    }
  }
  for (const y of ys) {
    for (const [a, b] of [
      [left - CROP_MARK_CLEARANCE_PX - CROP_MARK_LENGTH_PX, left - CROP_MARK_CLEARANCE_PX],
      [right + CROP_MARK_CLEARANCE_PX, right + CROP_MARK_CLEARANCE_PX + CROP_MARK_LENGTH_PX],
    ]) {
      const s = span(a, b, pageWidthPx);
      if (s && y >= 0 && y <= pageHeightPx)
        out.push(round3(s[0]), round3(y - half), round3(s[1] - s[0]), CROP_MARK_WIDTH_PX);
    }
  }
  return out;
}

function round3(n: number): number {
  return Math.round(n * 1000) / 1000;
}

function whole(v: unknown, fallback: number, min: number, max: number): number {
  const n = Math.round(readNumber(v, fallback));
  return Math.min(max, Math.max(min, n));
}

function mm(v: unknown, fallback: number, min: number): number {
  const n = readNumber(v, fallback);
  return n >= min && n <= 10_000 ? n : fallback;
}

/**
 * Reads a stored repeat: null when the record has none (or it is not an object); otherwise every
 * field within its range, a field that cannot be read taking the first preset's value, so that a
 * hand-edited file still opens with a grid one can see and correct.
 */
export function readRepeat(value: unknown): SheetRepeat | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const base = REPEAT_PRESETS[0];
  const columns = whole(v.columns, base.columns, 1, MAX_COPIES);
  const rows = whole(v.rows, base.rows, 1, Math.max(1, Math.floor(MAX_COPIES / columns)));
  const labelIds = Array.isArray(v.labelIds)
    ? v.labelIds.map(Number).filter((n) => Number.isFinite(n))
    : null;
  return {
    labelIds,
    ticketWMm: mm(v.ticketWMm, base.ticketWMm, 1),
    ticketHMm: mm(v.ticketHMm, base.ticketHMm, 1),
    columns,
    rows,
    offsetXMm: mm(v.offsetXMm, 0, -10_000),
    offsetYMm: mm(v.offsetYMm, 0, -10_000),
    gapXMm: mm(v.gapXMm, 0, 0),
    gapYMm: mm(v.gapYMm, 0, 0),
    order: v.order === "orden" ? "orden" : "cortar-apilar",
    sheets: whole(v.sheets, 1, 1, MAX_SHEETS),
    cropMarks: v.cropMarks === true,
  };
}

/** The text the output dialogs show for a run: "50 hojas · 500 boletos (10 por hoja)". */
export function runTicketsText(r: SheetRepeat, sheets: number): string {
  const n = (k: number) => k.toLocaleString("es-AR");
  const s = Math.max(0, Math.floor(sheets));
  return (
    `${n(s)} ${s === 1 ? "hoja" : "hojas"} · ${n(ticketCount(r, s))} boletos ` +
    `(${n(copiesPerSheet(r))} por hoja)`
  );
}

/** The last sheet the export proposes: the repeat's run, else the first series label's length. */
export function exportLastSheet(labels: readonly LabelFields[], r: SheetRepeat | null): number {
  return r ? r.sheets : exportDefaultSheetCount(labels);
}

/** The last sheet the print dialog proposes: the repeat's run, else the first series label's `to`. */
export function printLastSheet(
  labels: readonly LabelFields[],
  r: SheetRepeat | null,
): number | null {
  return r ? r.sheets : printDefaultLastSheet(labels);
}

/**
 * What the output dialogs say under the range: the sheets and tickets it holds, and, to cut and
 * stack, a warning when the range is not the run the stacks were numbered for (tickets would then
 * repeat or be missing).
 */
export function runRangeText(r: SheetRepeat, firstSheet: number, lastSheet: number): string {
  const sheets = Number.isFinite(lastSheet - firstSheet) ? lastSheet - firstSheet + 1 : 0;
  const text = runTicketsText(r, sheets);
  if (r.order !== "cortar-apilar" || (firstSheet === 1 && lastSheet === r.sheets)) return text;
  return `${text}. Para cortar y apilar la tirada es de la hoja 1 a la ${r.sheets}: con otro rango los boletos no quedan completos.`;
}
