// What every label shows on a given sheet: the one place the editor, print and export take values from.
import { defaultLabelName, type Label } from "../document/label.ts";
import { embeddedPicture } from "../document/pictures.ts";

/** The fields these rules read; stored records may lack any of them, so every one is optional. */
export type LabelFields = Partial<Label>;

/** Placeholders shown on screen only, where print and export show nothing. */
export const EMPTY_TEXT_PLACEHOLDER = "(texto variable)";
export const EMPTY_STATIC_PLACEHOLDER = "(texto fijo)";

/** The template a QR label encodes when its data is empty. */
export const DEFAULT_QR_TEMPLATE = "Nro {N}";
export const NUMBER_PLACEHOLDER = "{N}";

/** Barcode content modes with the captions the properties panel lists, in its order. */
export const BARCODE_MODES = [
  { value: "serie", caption: "Serie (usa el contador)" },
  { value: "template", caption: "Serie con prefijo/sufijo fijo" },
  { value: "static", caption: "Estático (código fijo, sin contador)" },
] as const;
export type BarcodeMode = (typeof BARCODE_MODES)[number]["value"];

export const NEXT_SERIES_CAPTION = "⏭ Siguiente serie";
export const NEXT_SERIES_TOOLTIP = "Duplica la etiqueta con la serie siguiente automáticamente";

/**
 * A padded number is never wider than this: a stored record with an absurd `digits` would otherwise
 * build a string large enough to take the whole designer down. The panel offers 1 to 20.
 */
export const MAX_PADDED_DIGITS = 1000;

/** A numeric field of a stored record: missing, empty or unreadable counts as `fallback`. */
export function readNumber(value: unknown, fallback: number): number {
  if (value === undefined || value === null || value === "") return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

/**
 * A number written in plain decimal digits, never in exponent form (1e21 → "1000000000000000000000",
 * 1e-7 → "0.0000001").
 */
export function formatPlainNumber(n: number): string {
  if (!Number.isFinite(n)) return "0";
  const plain = String(Object.is(n, -0) ? 0 : n);
  if (!plain.includes("e")) return plain;
  // Expand the shortest form ("2e+25", "1e-7") rather than the binary value, so 2e25 reads as typed.
  const sign = n < 0 ? "-" : "";
  const [mantissa, exponentText] = String(Math.abs(n)).split("e");
  const exponent = Number(exponentText);
  const [whole, fraction = ""] = mantissa.split(".");
  if (exponent > 0) return sign + whole + fraction + "0".repeat(exponent - fraction.length);
  return sign + "0." + "0".repeat(-exponent - 1) + whole + fraction;
}

/** The number text of value `n` for label `lb`: rounded (halves up), unsigned, padded, with prefix and suffix. */
export function getNumberText(lb: LabelFields, n: number): string {
  const rounded = Math.abs(Math.round(Number(n)));
  const digitsText = formatPlainNumber(rounded);
  const d = Math.min(readNumber(lb.digits, 1) || 1, MAX_PADDED_DIGITS);
  const pad = String((lb.padChar as unknown) ?? "0");
  const fill = Math.max(0, Math.floor(d) - digitsText.length);
  const padded = pad.repeat(fill) + digitsText;
  return text(lb.prefix) + padded + text(lb.suffix);
}

function text(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

/**
 * The series value on sheet index `sheetIndex`: `from` + index × `increment`, the increment as stored
 * (0 repeats `from`); a missing `from` or `increment` counts as 1, in every output alike.
 */
export function seriesValue(lb: LabelFields, sheetIndex: number): number {
  return readNumber(lb.from, 1) + sheetIndex * readNumber(lb.increment, 1);
}

/** The number text of the series value on a sheet. */
export function seriesNumberText(lb: LabelFields, sheetIndex: number): string {
  return getNumberText(lb, seriesValue(lb, sheetIndex));
}

/** Lists split last, by their text: a list of 100,000 values is split once, not on every redraw. */
const splitLists = new Map<string, readonly string[]>();
const SPLIT_LISTS_KEPT = 16;

/**
 * The usable lines of a value list: split at line feeds, blank lines dropped, the rest kept as
 * written. The same text gives the same (shared, read-only) list.
 */
export function valueLines(varData: unknown): readonly string[] {
  const whole = text(varData);
  const known = splitLists.get(whole);
  if (known) return known;
  const lines = whole.split("\n").filter((line) => /\S/.test(line));
  if (splitLists.size >= SPLIT_LISTS_KEPT) {
    splitLists.delete(splitLists.keys().next().value as string);
  }
  splitLists.set(whole, lines);
  return lines;
}

/** The first line of `whole` that is not blank, or "" when there is none. */
function firstUsableLine(whole: string): string {
  let start = 0;
  while (start <= whole.length) {
    const end = whole.indexOf("\n", start);
    const line = whole.slice(start, end === -1 ? whole.length : end);
    if (/\S/.test(line)) return line;
    if (end === -1) return "";
    start = end + 1;
  }
  return "";
}

/** The line a text label shows on a sheet (cycling through its list), or "" when it has none. */
export function textLineOnSheet(lb: LabelFields, sheetIndex: number): string {
  const whole = text(lb.varData);
  // The first sheet (the one the page shows) needs only the first usable line: a long list that
  // has not been split yet is not split for it.
  if (sheetIndex === 0 && !splitLists.has(whole)) return firstUsableLine(whole);
  const lines = valueLines(whole);
  if (lines.length === 0) return "";
  const n = lines.length;
  return lines[((Math.trunc(sheetIndex) % n) + n) % n];
}

/** `template` with its first "{N}" replaced by `numberText`, taken literally. */
function fillFirstPlaceholder(template: string, numberText: string): string {
  const at = template.indexOf(NUMBER_PLACEHOLDER);
  if (at < 0) return template;
  return template.slice(0, at) + numberText + template.slice(at + NUMBER_PLACEHOLDER.length);
}

/** The data a QR label encodes on a sheet. */
export function qrTextOnSheet(lb: LabelFields, sheetIndex: number): string {
  const template = text(lb.varData) || DEFAULT_QR_TEMPLATE;
  if (!template.includes(NUMBER_PLACEHOLDER)) return template;
  return fillFirstPlaceholder(template, seriesNumberText(lb, sheetIndex));
}

/** The content mode of a barcode label; a missing or unknown mode counts as "serie". */
export function barcodeMode(lb: LabelFields): BarcodeMode {
  return lb.bcMode === "template" || lb.bcMode === "static" ? lb.bcMode : "serie";
}

/** The text a barcode label encodes on a sheet, by its mode. */
export function barcodeTextOnSheet(lb: LabelFields, sheetIndex: number): string {
  switch (barcodeMode(lb)) {
    case "static":
      return text(lb.bcStatic) || "0";
    case "template":
      return seriesNumberText(lb, sheetIndex);
    case "serie": {
      const template = text(lb.varData) || NUMBER_PLACEHOLDER;
      const numberText = seriesNumberText(lb, sheetIndex);
      // A template without the placeholder is ignored: the barcode still follows the counter.
      return template.includes(NUMBER_PLACEHOLDER)
        ? fillFirstPlaceholder(template, numberText)
        : numberText;
    }
  }
}

/**
 * The picture of an image label, or "" for none. Only pictures embedded in the design (image data
 * URLs) count: an address elsewhere in a stored record would make every view of the design fetch it.
 */
export function labelPicture(lb: LabelFields): string {
  return embeddedPicture(lb.imgSrc);
}

/**
 * What a label shows on a sheet, as print and export take it: the text of num, text, statictext,
 * barcode and qr labels, the picture source of an image label; "" for anything else.
 */
export function labelValueOnSheet(lb: LabelFields, sheetIndex: number): string {
  switch (lb.type) {
    case "num":
      return seriesNumberText(lb, sheetIndex);
    case "text":
      return textLineOnSheet(lb, sheetIndex);
    case "statictext":
      return text(lb.staticText);
    case "barcode":
      return barcodeTextOnSheet(lb, sheetIndex);
    case "qr":
      return qrTextOnSheet(lb, sheetIndex);
    case "image":
      return labelPicture(lb);
    default:
      return "";
  }
}

/** The text the design surface shows for a num, text or statictext label: sheet 0, with placeholders. */
export function editorText(lb: LabelFields): string {
  const value = labelValueOnSheet(lb, 0);
  if (lb.type === "text" && value === "") return EMPTY_TEXT_PLACEHOLDER;
  if (lb.type === "statictext" && value === "") return EMPTY_STATIC_PLACEHOLDER;
  return value;
}

/** Whether a label counts up with the sheets (num, barcode and qr). */
export function hasSeries(lb: LabelFields): boolean {
  return lb.type === "num" || lb.type === "barcode" || lb.type === "qr";
}

/** The first label in drawing order that carries a series, which the output dialogs propose from. */
export function firstSeriesLabel<T extends LabelFields>(labels: readonly T[]): T | undefined {
  return labels.find(hasSeries);
}

/**
 * How many sheets a label's series runs: at least 1, ⌈|to − from| ÷ |increment|⌉ + 1, with a missing
 * or zero `to` read as `from` and a missing or zero increment as 1.
 */
export function seriesSheetCount(lb: LabelFields): number {
  const from = readNumber(lb.from, 1);
  const to = readNumber(lb.to, 0) || from;
  const step = readNumber(lb.increment, 0) || 1;
  return Math.max(1, Math.ceil(Math.abs(to - from) / Math.abs(step)) + 1);
}

/** The last sheet the export dialog proposes: the first series label's sheet count, or 1. */
export function exportDefaultSheetCount(labels: readonly LabelFields[]): number {
  const lb = firstSeriesLabel(labels);
  return lb ? seriesSheetCount(lb) : 1;
}

/** The last sheet the print dialog proposes: the first series label's `to`, or null without one. */
export function printDefaultLastSheet(labels: readonly LabelFields[]): number | null {
  const lb = firstSeriesLabel(labels);
  if (!lb) return null;
  return readNumber(lb.to, readNumber(lb.from, 1));
}

/** The series that follows a label's own: same span, one step past `to`. */
export interface SeriesRange {
  start: number;
  end: number;
}

/** The next series of a label: step +1 for a rising increment, −1 otherwise (0 steps back). */
export function nextSeriesRange(lb: LabelFields): SeriesRange {
  const from = readNumber(lb.from, 1);
  const to = readNumber(lb.to, from);
  const step = readNumber(lb.increment, 1) > 0 ? 1 : -1;
  const start = to + step;
  return { start, end: start + (to - from) };
}

/** Where a next-series copy comes from, so a default name can follow the copy's own id. */
export interface SeriesCopy {
  type: string;
  sourceId: number;
  copyId: number;
}

/** A series part at the end of a name, as this action writes it or as earlier versions did. */
const TRAILING_SERIES = /\s*\((?:serie )?-?[\d.]+–-?[\d.]+\)$/;

/**
 * The name of a next-series copy: a trailing "(copia…)" part (with the space before it) and any
 * series parts at the end are dropped, so names do not pile up; a name that is the source's default
 * name ("Número 1") becomes the copy's ("Número 2"); then " (start–end)" is appended.
 */
export function nextSeriesName(name: unknown, range: SeriesRange, copy?: SeriesCopy): string {
  let base = text(name);
  const copyAt = base.indexOf("(copia");
  if (base.endsWith(")") && copyAt >= 0) base = base.slice(0, copyAt).trimEnd();
  while (TRAILING_SERIES.test(base)) base = base.replace(TRAILING_SERIES, "");
  if (copy && base === defaultLabelName(copy.type, copy.sourceId)) {
    base = defaultLabelName(copy.type, copy.copyId);
  }
  return `${base} (${formatPlainNumber(range.start)}–${formatPlainNumber(range.end)})`;
}

/** The status text after the next-series action. */
export function nextSeriesStatus(range: SeriesRange): string {
  return `Nueva serie: ${formatPlainNumber(range.start)} → ${formatPlainNumber(range.end)}`;
}

/** The dimmed preview on the panel's next-series button. */
export function nextSeriesPreview(range: SeriesRange): string {
  return `(${formatPlainNumber(range.start)} → ${formatPlainNumber(range.end)})`;
}
