// Printer calibration without a page: the correction of a printer, its limits and how it reads, the
// calibration sheet with its rulers and cross, and the correction worked out from what the user
// measured on that sheet. The host applies a correction to printed pages only, never to files.
import { normaliseColor, type LayoutItem, type SheetLayout } from "./layout-items.ts";

/** Where a printer's pages land compared with the design, undone on every printed page. */
export interface PrinterCorrection {
  /** Millimetres rightwards, −20 to 20. */
  offsetXMm: number;
  /** Millimetres downwards, −20 to 20. */
  offsetYMm: number;
  /** Per cent, 95 to 105: the page is scaled about the paper's top-left corner, then moved. */
  scaleXPercent: number;
  scaleYPercent: number;
}

export const NO_CORRECTION: PrinterCorrection = {
  offsetXMm: 0,
  offsetYMm: 0,
  scaleXPercent: 100,
  scaleYPercent: 100,
};

export const OFFSET_LIMIT_MM = 20;
export const SCALE_MIN_PERCENT = 95;
export const SCALE_MAX_PERCENT = 105;
/** Steps of the fields: a tenth of a millimetre, a tenth of a per cent. */
export const OFFSET_STEP_MM = 0.1;
export const SCALE_STEP_PERCENT = 0.1;

/** The persistent store's key of the corrections by printer name. */
export const CALIBRATION_KEY = "vl_printer_calibration";

export const NO_CORRECTION_TEXT = "Sin corrección";
export const OUT_OF_LIMITS_TEXT =
  "El desplazamiento va de −20 a 20 mm y la escala de 95 a 105 %: revisá los valores.";

const tenths = (n: number) => Math.round(n * 10) / 10;

/** A value with one decimal and a decimal comma, a sign before anything but zero (a true minus). */
function signedTenths(n: number): string {
  const t = Math.round(n * 10);
  const digits = (Math.abs(t) / 10).toFixed(1).replace(".", ",");
  return t === 0 ? digits : (t > 0 ? "+" : "\u2212") + digits;
}

const plainTenths = (n: number) => (Math.round(n * 10) / 10).toFixed(1).replace(".", ",");

export function isNoCorrection(c: PrinterCorrection): boolean {
  return (
    c.offsetXMm === 0 && c.offsetYMm === 0 && c.scaleXPercent === 100 && c.scaleYPercent === 100
  );
}

/**
 * "Corrección: X +1,2 mm, Y −0,8 mm", with "; escala X 100,4 %, Y 99,6 %" when a scale is not
 * 100 %, or "Sin corrección" for the defaults: the same words the system's print dialog shows.
 */
export function correctionText(c: PrinterCorrection): string {
  if (isNoCorrection(c)) return NO_CORRECTION_TEXT;
  let text = `Corrección: X ${signedTenths(c.offsetXMm)} mm, Y ${signedTenths(c.offsetYMm)} mm`;
  if (Math.round(c.scaleXPercent * 10) !== 1000 || Math.round(c.scaleYPercent * 10) !== 1000) {
    text += `; escala X ${plainTenths(c.scaleXPercent)} %, Y ${plainTenths(c.scaleYPercent)} %`;
  }
  return text;
}

/** Whether every value is a number within its limits. */
export function withinLimits(c: PrinterCorrection): boolean {
  const inRange = (v: number, low: number, high: number) =>
    Number.isFinite(v) && v >= low - 1e-9 && v <= high + 1e-9;
  return (
    inRange(c.offsetXMm, -OFFSET_LIMIT_MM, OFFSET_LIMIT_MM) &&
    inRange(c.offsetYMm, -OFFSET_LIMIT_MM, OFFSET_LIMIT_MM) &&
    inRange(c.scaleXPercent, SCALE_MIN_PERCENT, SCALE_MAX_PERCENT) &&
    inRange(c.scaleYPercent, SCALE_MIN_PERCENT, SCALE_MAX_PERCENT)
  );
}

/** The values rounded to the fields' steps. */
export function roundedCorrection(c: PrinterCorrection): PrinterCorrection {
  return {
    offsetXMm: tenths(c.offsetXMm),
    offsetYMm: tenths(c.offsetYMm),
    scaleXPercent: tenths(c.scaleXPercent),
    scaleYPercent: tenths(c.scaleYPercent),
  };
}

/** The corrections kept by printer name; anything unreadable or out of limits is left out. */
export function readCorrections(stored: string | null): Record<string, PrinterCorrection> {
  let table: unknown;
  try {
    table = JSON.parse(stored ?? "{}");
  } catch {
    return {};
  }
  if (!table || typeof table !== "object" || Array.isArray(table)) return {};
  const out: Record<string, PrinterCorrection> = {};
  for (const [printer, value] of Object.entries(table as Record<string, unknown>)) {
    if (!value || typeof value !== "object") continue;
    const v = value as Record<string, unknown>;
    const c: PrinterCorrection = {
      offsetXMm: Number(v.offsetXMm ?? 0),
      offsetYMm: Number(v.offsetYMm ?? 0),
      scaleXPercent: Number(v.scaleXPercent ?? 100),
      scaleYPercent: Number(v.scaleYPercent ?? 100),
    };
    if (withinLimits(c)) out[printer] = c;
  }
  return out;
}

/** The correction of `printer`, or none. */
export function correctionOf(
  table: Record<string, PrinterCorrection>,
  printer: string,
): PrinterCorrection {
  return Object.hasOwn(table, printer) ? table[printer] : NO_CORRECTION;
}

// ---- The calibration sheet ----------------------------------------------------------------------

/** Where the marks of a calibration sheet stand on a page of a given size, in mm. */
export interface CalibrationMarks {
  /** Centre of the cross. */
  crossXMm: number;
  crossYMm: number;
  /** The horizontal ruler runs from `rulerXStartMm` over `rulerXLengthMm`, at `rulerXAtMm` down. */
  rulerXStartMm: number;
  rulerXLengthMm: number;
  rulerXAtMm: number;
  /** The vertical ruler runs from `rulerYStartMm` over `rulerYLengthMm`, at `rulerYAtMm` across. */
  rulerYStartMm: number;
  rulerYLengthMm: number;
  rulerYAtMm: number;
}

/** Rulers in whole centimetres, 10 mm in from the paper's edges (less on small paper). */
export function calibrationMarks(pageWidthMm: number, pageHeightMm: number): CalibrationMarks {
  const edge = Math.min(10, Math.floor(Math.min(pageWidthMm, pageHeightMm) / 8));
  const lengthOf = (room: number) =>
    room >= 20 ? Math.floor(room / 10) * 10 : Math.max(1, Math.floor(room));
  const rulerYStart = edge * 3;
  return {
    crossXMm: Math.round(pageWidthMm / 2),
    crossYMm: Math.round(pageHeightMm / 2),
    rulerXStartMm: edge,
    rulerXLengthMm: lengthOf(pageWidthMm - 2 * edge),
    rulerXAtMm: edge,
    rulerYStartMm: rulerYStart,
    rulerYLengthMm: lengthOf(pageHeightMm - rulerYStart - edge),
    rulerYAtMm: edge,
  };
}

/** What the user measured on the printed sheet, in mm. */
export interface CalibrationMeasure {
  crossXMm: number;
  crossYMm: number;
  rulerXLengthMm: number;
  rulerYLengthMm: number;
}

/**
 * The correction that puts every mark where the design has it, from a sheet printed with
 * `printedWith` on which the user measured `measured`. On each axis the printer lands a point meant
 * for q at s·q + o, and the sheet was sent at k·p + d (the correction in force): a ruler of length
 * L measures s·k·L and the cross at c lands at s·k·c + (s·d + o). The new correction sends p to
 * p / s − o / s, that is k′ = k / (s·k) and d′ = d − (s·d + o)·k / (s·k). Null when a measure is
 * not a length.
 */
export function correctionFromMeasure(
  printedWith: PrinterCorrection,
  marks: CalibrationMarks,
  measured: CalibrationMeasure,
): PrinterCorrection | null {
  const axis = (
    offset: number,
    scalePercent: number,
    cross: number,
    crossMeasured: number,
    ruler: number,
    rulerMeasured: number,
  ): [number, number] | null => {
    if (!(rulerMeasured > 0) || !Number.isFinite(crossMeasured)) return null;
    const k = scalePercent / 100;
    const total = rulerMeasured / ruler;
    const landedPast = crossMeasured - total * cross;
    return [offset - (landedPast * k) / total, (k / total) * 100];
  };
  const x = axis(
    printedWith.offsetXMm,
    printedWith.scaleXPercent,
    marks.crossXMm,
    measured.crossXMm,
    marks.rulerXLengthMm,
    measured.rulerXLengthMm,
  );
  const y = axis(
    printedWith.offsetYMm,
    printedWith.scaleYPercent,
    marks.crossYMm,
    measured.crossYMm,
    marks.rulerYLengthMm,
    measured.rulerYLengthMm,
  );
  if (!x || !y) return null;
  return roundedCorrection({
    offsetXMm: x[0],
    offsetYMm: y[0],
    scaleXPercent: x[1],
    scaleYPercent: y[1],
  });
}

const PX_PER_MM = 96 / 25.4;
const INK = normaliseColor("#000");
const FONT = { family: "DejaVu Sans", bold: false, italic: false };
const HAIR_MM = 0.2;

function text(xMm: number, yMm: number, content: string, sizeMm: number): LayoutItem {
  return {
    kind: "text",
    x: xMm * PX_PER_MM,
    y: yMm * PX_PER_MM,
    text: content,
    ...FONT,
    sizePx: sizeMm * PX_PER_MM,
    color: INK,
  };
}

/** Rectangles in mm as one item of page px. */
function bars(rectsMm: number[]): LayoutItem {
  return { kind: "rects", color: INK, rects: rectsMm.map((v) => v * PX_PER_MM) };
}

/**
 * The calibration sheet for a page of this size: a ruler along the top and one down the left side,
 * ticked every millimetre and numbered every centimetre, and a cross at the page's centre, with
 * what to measure written beside them.
 */
export function calibrationSheet(pageWidthMm: number, pageHeightMm: number): SheetLayout {
  const m = calibrationMarks(pageWidthMm, pageHeightMm);
  const rects: number[] = [];
  const labels: LayoutItem[] = [];
  const tick = (mm: number) => (mm % 10 === 0 ? 4 : mm % 5 === 0 ? 3 : 1.5);
  // Horizontal ruler: its line, ticks hanging below it from its start (a tick centred on its mm).
  rects.push(m.rulerXStartMm, m.rulerXAtMm - HAIR_MM / 2, m.rulerXLengthMm, HAIR_MM);
  for (let mm = 0; mm <= m.rulerXLengthMm; mm++) {
    rects.push(m.rulerXStartMm + mm - HAIR_MM / 2, m.rulerXAtMm, HAIR_MM, tick(mm));
    if (mm % 10 === 0)
      labels.push(text(m.rulerXStartMm + mm + 0.6, m.rulerXAtMm + 6.5, String(mm), 2.5));
  }
  // Vertical ruler, ticks to its right.
  rects.push(m.rulerYAtMm - HAIR_MM / 2, m.rulerYStartMm, HAIR_MM, m.rulerYLengthMm);
  for (let mm = 0; mm <= m.rulerYLengthMm; mm++) {
    rects.push(m.rulerYAtMm, m.rulerYStartMm + mm - HAIR_MM / 2, tick(mm), HAIR_MM);
    if (mm % 10 === 0)
      labels.push(text(m.rulerYAtMm + 5, m.rulerYStartMm + mm + 1, String(mm), 2.5));
  }
  // The cross: two hairlines 40 mm long through its centre, and a small square marking it.
  const arm = Math.min(20, pageWidthMm / 4, pageHeightMm / 4);
  rects.push(m.crossXMm - arm, m.crossYMm - HAIR_MM / 2, 2 * arm, HAIR_MM);
  rects.push(m.crossXMm - HAIR_MM / 2, m.crossYMm - arm, HAIR_MM, 2 * arm);
  const line = (k: number) => m.crossYMm + arm + 6 + k * 5;
  labels.push(
    text(m.crossXMm - arm, line(0), "Hoja de calibración — Velumo", 3),
    text(
      m.crossXMm - arm,
      line(1),
      `Centro de la cruz: ${m.crossXMm} mm del borde izquierdo, ${m.crossYMm} mm del superior`,
      2.5,
    ),
    text(
      m.crossXMm - arm,
      line(2),
      `Regla horizontal: ${m.rulerXLengthMm} mm · regla vertical: ${m.rulerYLengthMm} mm`,
      2.5,
    ),
  );
  return { sheet: 0, items: [bars(rects), ...labels] };
}
