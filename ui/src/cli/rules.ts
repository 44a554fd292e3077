// Rules of the unattended export that need no page: the job the host hands over, how --data
// names a label and a column, the range, and the kinds of failure the host turns into exit statuses.
import type { Label } from "../document/label.ts";
import { importTargetKind } from "../import/rules.ts";

/** One --data LABEL=FILE[:COLUMN], with the file's bytes read by the host. */
export interface DataSource {
  /** A label's name or id, as typed. */
  label: string;
  path: string;
  fileName: string;
  /** A column caption or a 1-based column number; "" for the first column. */
  column: string;
  base64: string;
}

/** What the host hands the export entry (`cli_job`). */
export interface UnattendedJob {
  /** The project file's text. */
  project: string;
  projectPath: string;
  /** Absolute path of the file to write. */
  target: string;
  format: "vector-pdf" | "pdf" | "png" | "jpg";
  dpi: number;
  /** First and last sheet numbers; null for the export dialog's defaults. */
  from: number | null;
  to: number | null;
  includeBackground: boolean;
  data: DataSource[];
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

/** The bytes of a base64 text. */
export function bytesOfBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
