// Rules of the unattended export: the job the host hands over, how --data names a label and a
// column, the range and why one is refused, how --each names its files, and the kinds of failure
// the host turns into exit statuses.
import type { Label } from "../document/label.ts";
import { importTargetKind } from "../import/rules.ts";
import {
  maxSheets,
  rangeAlert,
  type ExportFormat,
  type ExportRun,
  type TargetKind,
} from "../output/export-rules.ts";

/** One --data LABEL=FILE[:COLUMN]; the program reads the file itself. */
export interface DataSource {
  /** A label's name or id, as typed. */
  label: string;
  path: string;
  fileName: string;
  /** A column caption or a 1-based column number; "" for the first column. */
  column: string;
}

/** --each FILE[:COLUMN]: one output per data row, named from that column. */
export interface EachSource {
  path: string;
  fileName: string;
  /** A column caption or a 1-based column number; "" for the first column. */
  column: string;
}

/** What the host hands the export entry (`cli_job`). */
export interface UnattendedJob {
  /** The project file's text. */
  project: string;
  projectPath: string;
  /** Absolute path of the file to write; with --each, of the folder the files go into. */
  target: string;
  format: ExportFormat;
  dpi: number;
  /** First and last sheet numbers; null for the export dialog's defaults. */
  from: number | null;
  to: number | null;
  includeBackground: boolean;
  data: DataSource[];
  each: EachSource | null;
}

/** What the host makes of a report: each kind has its own exit status. */
export type ReportKind = "done" | "failed" | "malformed" | "label" | "data" | "output" | "range";

/** A failure with its kind; the message is the one line the user reads. */
export class UnattendedError extends Error {
  constructor(
    readonly kind: Exclude<ReportKind, "done">,
    message: string,
  ) {
    super(message);
    this.name = "UnattendedError";
  }
}

/**
 * The label --data names: the label of that name, or else the one of that id. Refuses a name two
 * labels share, and a label the import cannot fill, as the import dialog offers none for them.
 */
export function labelForData(labels: readonly Label[], name: string): Label {
  const named = labels.filter((lb) => String(lb.name ?? "") === name);
  if (named.length > 1) {
    throw new UnattendedError(
      "label",
      `Hay ${named.length} etiquetas llamadas «${name}» en el proyecto: nombrala por su número`,
    );
  }
  const label =
    named[0] ??
    (/^\d+$/.test(name) ? labels.find((lb) => Number(lb.id) === Number(name)) : undefined);
  if (!label) {
    throw new UnattendedError(
      "label",
      `No hay ninguna etiqueta «${name}» en el proyecto (se busca por nombre o por número)`,
    );
  }
  if (importTargetKind(label) === null) {
    throw new UnattendedError(
      "label",
      `La etiqueta «${name}» no recibe datos: solo texto variable, QR o código de barras estático`,
    );
  }
  return label;
}

/**
 * The column --data names, as a position from 0: its caption (as the import dialog lists it, so
 * "Columna 2" in a file without a header), else its number from 1; the first column when none
 * is named.
 */
export function columnForData(headers: readonly string[], column: string, path: string): number {
  if (column === "") return 0;
  const byCaption = headers.indexOf(column);
  if (byCaption >= 0) return byCaption;
  const n = /^\d+$/.test(column) ? Number(column) : NaN;
  if (n >= 1 && n <= headers.length) return n - 1;
  throw new UnattendedError(
    "data",
    `No hay ninguna columna «${column}» en '${path}' (columnas: ${headers.join(", ")})`,
  );
}

/** First and last sheet of the run: as asked, or the export dialog's defaults (1 and its count). */
export function runRange(
  job: Pick<UnattendedJob, "from" | "to">,
  defaultLastSheet: number,
): { firstSheet: number; lastSheet: number } {
  return { firstSheet: job.from ?? 1, lastSheet: job.to ?? defaultLastSheet };
}

/** A project text that does not parse, or a record that cannot be loaded. */
export function malformedProjectText(path: string, why: string): string {
  return `El proyecto '${path}' no es válido: ${why}`;
}

/** A data file whose content cannot be read as the import reads it. */
export function unreadableDataText(path: string, why: string): string {
  return `No se pudo leer el archivo de datos '${path}': ${why}`;
}

/**
 * Why the command refuses a range: the export dialog's message, and where the user gave no --to,
 * which last sheet the dialog proposed in its place.
 */
export function refusedRangeText(
  run: Pick<ExportRun, "format" | "firstSheet" | "lastSheet" | "total">,
  asked: { to: number | null },
): string {
  const text = rangeAlert(run);
  if (asked.to !== null || run.total >= 1) return text;
  return `${text.slice(0, -1)} (sin --to, la última es la que propone el diálogo de exportación: ${run.lastSheet}).`;
}

/**
 * The file name --each gives a row's output: the value of its naming column, made safe as one
 * name in the output folder (separators and control characters become "_", and a name that would
 * be hidden or mean a folder gets a visible one), with the kind's extension. Null when the value
 * is blank.
 */
export function eachFileName(value: string, kind: TargetKind): string | null {
  const plain = value.trim().replace(/[/\\\u0000-\u001f\u007f]/g, "_");
  if (plain === "") return null;
  const visible = plain.startsWith(".") ? "_" + plain.slice(1) : plain;
  return `${visible}.${kind}`;
}

/** A data row's number in its file as a spreadsheet shows it: the header, when there is one, is 1. */
export function fileRowNumber(dataRow: number, hasHeader: boolean): number {
  return dataRow + (hasHeader ? 2 : 1);
}
