// Rules of the data import that need no page: cell text, the header test, captions, preview and values.

/** A cell as a reader hands it over: text from CSV, displayed text or a value from a spreadsheet. */
export type Cell = string | number | boolean | null | undefined;
export type Row = readonly Cell[];

/** Rows as these rules read them: a plain list of rows, or a file's rows kept compactly. */
export interface RowList {
  readonly length: number;
  at(index: number): Row | undefined;
  /**
   * Each row's cell of a column in order, where the rows can give them quicker than one by one;
   * with `release`, letting go of the cells as it goes.
   */
  forEachCell?(column: number, visit: (text: string) => void, release?: boolean): void;
  /** The rows after the first, where they can be had without a copy. */
  withoutFirstRow?(): RowList;
}

function eachCell(
  rows: RowList,
  column: number,
  visit: (text: string) => void,
  release: boolean,
): void {
  if (rows.forEachCell) {
    rows.forEachCell(column, visit, release);
    return;
  }
  for (let i = 0; i < rows.length; i++) visit(cellText(rows.at(i)?.[column]));
}

/** The kinds of file the import reads; anything else is refused by name. */
export type ImportKind = "csv" | "xlsx" | "xls";

/** The most data values the preview lists. */
export const PREVIEW_MAX = 5;

/**
 * The largest data file the import reads, 50 MB: a column of a file this size is already more
 * values than a run has sheets, and a larger one would only fill memory and the project file.
 */
export const MAX_DATA_FILE_BYTES = 50 * 1024 * 1024;

/** Why a data file of this many bytes is not read, or null when it may be. */
export function dataFileSizeProblem(bytes: number): string | null {
  if (bytes <= MAX_DATA_FILE_BYTES) return null;
  const mb = (n: number) =>
    (n / (1024 * 1024)).toLocaleString("es-AR", {
      maximumFractionDigits: n < 10 * 1024 * 1024 ? 1 : 0,
    });
  return `el archivo pesa ${mb(bytes)} MB y lo más que se importa es ${mb(MAX_DATA_FILE_BYTES)} MB`;
}

/** The part of a file name after its last ".", lower-cased (the whole name when it has none). */
export function fileKind(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return (dot < 0 ? fileName : fileName.slice(dot + 1)).toLowerCase();
}

export function isImportKind(kind: string): kind is ImportKind {
  return kind === "csv" || kind === "xlsx" || kind === "xls";
}

/**
 * A cell as text. Only a missing or empty cell is blank: 0 and false are real data (codes,
 * quantities, flags) and come through as "0" and "false".
 */
export function cellText(cell: Cell): string {
  if (cell === null || cell === undefined) return "";
  return typeof cell === "string" ? cell : String(cell);
}

/** True when the text holds nothing but white space. */
export function isBlank(text: string): boolean {
  return text.trim() === "";
}

const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const PREFIXED_INTEGER = /^0(?:[xX][0-9a-fA-F]+|[oO][0-7]+|[bB][01]+)$/;
const INFINITY = /^[+-]?Infinity$/;

/**
 * Whether a text reads as a number: white space at both ends aside, a decimal number (optional sign,
 * digits, optional fraction and exponent), a 0x/0o/0b integer, or Infinity with an optional sign.
 */
export function readsAsNumber(text: string): boolean {
  const t = text.trim();
  return DECIMAL.test(t) || PREFIXED_INTEGER.test(t) || INFINITY.test(t);
}

/** Whether the first row is a header, judged by its first cell alone. */
export function hasHeaderRow(rows: RowList): boolean {
  const first = cellText(rows.at(0)?.[0]);
  return !isBlank(first) && !readsAsNumber(first);
}

export interface PreparedImport {
  /** One caption per column. */
  headers: string[];
  /** The data rows (the header row excluded). */
  data: RowList;
  hasHeader: boolean;
}

/** Splits the rows read from a file into column captions and data rows. */
export function prepareRows(rows: RowList): PreparedImport {
  const first = rows.at(0) ?? [];
  if (hasHeaderRow(rows)) {
    const data = rows.withoutFirstRow
      ? rows.withoutFirstRow()
      : Array.from({ length: rows.length - 1 }, (_, i) => rows.at(i + 1) as Row);
    return { headers: first.map(cellText), data, hasHeader: true };
  }
  const headers = Array.from({ length: first.length }, (_, i) => `Columna ${i + 1}`);
  return { headers, data: rows, hasHeader: false };
}

/** The texts of one column over the first `PREVIEW_MAX` data rows, blank ones left out, and how many rows follow. */
export function previewOfColumn(
  data: RowList,
  column: number,
): { lines: string[]; moreRows: number } {
  const lines: string[] = [];
  for (let i = 0; i < Math.min(PREVIEW_MAX, data.length); i++) {
    const text = cellText(data.at(i)?.[column]);
    if (!isBlank(text)) lines.push(text);
  }
  return { lines, moreRows: Math.max(0, data.length - PREVIEW_MAX) };
}

/** What one column gives a label: its non-blank cells in row order, untrimmed. */
export interface ImportedColumn {
  /** How many values there are. */
  count: number;
  /** The first value ("" when there is none): what a QR or a fixed barcode takes. */
  first: string;
  /** Every value, one per line, as a variable-text label takes them (`textLabelData`). */
  lines: string;
}

/** Values joined at a time: the column is never a list of every value, which takes many times the file. */
const VALUES_PER_PART = 10_000;

/**
 * The values of one column as the import gives them to a label. With `release`, the rows let go of
 * their cells as they are read (where they can), for a caller that needs them no more: a large
 * file's cells and its values are then not all held at once.
 */
export function importedColumn(data: RowList, column: number, release = false): ImportedColumn {
  let count = 0;
  let first = "";
  const parts: string[] = [];
  let part: string[] = [];
  eachCell(
    data,
    column,
    (text) => {
      if (isBlank(text)) return;
      if (count === 0) first = text;
      count++;
      part.push(text);
      if (part.length === VALUES_PER_PART) {
        parts.push(textLabelData(part));
        part = [];
      }
    },
    release,
  );
  if (part.length > 0) parts.push(textLabelData(part));
  return { count, first, lines: parts.join("\n") };
}

/**
 * The value list a variable-text label receives: the values one per line. A line break inside a
 * value, as CR LF from Windows files as well, starts a line of its own.
 */
export function textLabelData(values: readonly string[]): string {
  return values.join("\n").replace(/\r\n?/g, "\n");
}

/**
 * What imported values change in a label the import can fill: a variable-text label takes them all
 * as its lines, a QR label the first as its data, a static barcode the first as its code.
 */
export function importedField(
  label: { type: unknown },
  column: ImportedColumn,
): { field: "varData" | "bcStatic"; value: string } | null {
  if (label.type === "text") return { field: "varData", value: column.lines };
  if (label.type === "barcode") return { field: "bcStatic", value: column.first };
  if (label.type === "qr") return { field: "varData", value: column.first };
  return null;
}

/** The column chosen in the column list: its position, or 0 when the choice is not a number. */
export function chosenColumn(choice: string): number {
  const n = choice.trim() === "" ? NaN : Number(choice);
  return Number.isInteger(n) && n >= 0 ? n : 0;
}

/** The kinds of label the import can fill, with the name the label choice shows for each. */
export function importTargetKind(label: { type: unknown; bcMode?: unknown }): string | null {
  if (label.type === "text") return "Texto Variable";
  if (label.type === "qr") return "QR";
  if (label.type === "barcode" && label.bcMode === "static") return "C. Barras Estático";
  return null;
}

/** The one entry of the label choice: "[QR] Etiqueta #4". */
export function labelChoiceCaption(kind: string, id: number): string {
  return `[${kind}] Etiqueta #${id}`;
}

/** The part of the information line after the file name. */
export function rowsSummary(dataRows: number, hasHeader: boolean): string {
  return ` — ${dataRows} filas${hasHeader ? " (con encabezado)" : ""}.`;
}
