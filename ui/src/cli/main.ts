// The export command's program, run by the host in its own script engine, with no page and no
// window: reads the job the host hands over, fills labels from data files with the import dialog's
// own code, and writes the run with the export dialog's own sheet run and layout.
import { invokeCli } from "../bridge/cli.ts";
import { cliHost } from "./runtime.ts";
import { exportLastSheet } from "../repeat/sheet-repeat.ts";
import { setLabelField } from "../document/changes.ts";
import { loadProjectRecord } from "../document/project.ts";
import { ProjectRecordError, readProjectRecord } from "../document/record.ts";
import { doc } from "../document/state.ts";
import { readRows, type ByteSource } from "../import/readers.ts";
import type { ColumnChoice, RowTable } from "../import/table.ts";
import {
  dataFileSizeProblem,
  fileKind,
  importedColumn,
  importedField,
  isImportKind,
  prepareRows,
  type PreparedImport,
} from "../import/rules.ts";
import { failureText } from "../output/export-rules.ts";
import { writeEachRun, writeUnattendedRun } from "./write-run.ts";
import {
  UnattendedError,
  columnForData,
  type DataSource,
  labelForData,
  malformedProjectText,
  runRange,
  unreadableDataText,
  type ReportKind,
  type UnattendedJob,
} from "./rules.ts";

/** The project file's record as the open document; its background stays the stored text. */
function openProject(job: UnattendedJob): void {
  try {
    loadProjectRecord(readProjectRecord(JSON.parse(job.project)));
  } catch (error) {
    if (error instanceof SyntaxError || error instanceof ProjectRecordError) {
      throw new UnattendedError("malformed", malformedProjectText(job.projectPath, error.message));
    }
    throw error;
  }
}

/**
 * A data file of `size` bytes, read from the host a piece at a time into one array: a piece is
 * good until the next is read.
 */
function hostFile(path: string, size: number): ByteSource {
  let buffer = new Uint8Array(0);
  return {
    size,
    read: (start, end) => {
      if (buffer.length < end - start) buffer = new Uint8Array(end - start);
      const piece = buffer.subarray(0, end - start);
      return piece.subarray(0, cliHost.readFileInto(path, start, piece));
    },
  };
}

/**
 * A data file's rows as the import dialog reads them, split into captions and data rows. With
 * `column` (as --data names it), only that column's cells are kept: a large file is not held whole
 * for one column (a column not found keeps none, and is then refused by name).
 */
async function readDataFile(
  path: string,
  fileName: string,
  column?: string,
): Promise<PreparedImport> {
  const kind = fileKind(fileName);
  const unreadable = (why: string) => new UnattendedError("data", unreadableDataText(path, why));
  if (!isImportKind(kind)) throw unreadable("Formato no soportado. Usá CSV, XLS o XLSX.");
  let size: number;
  try {
    size = cliHost.fileSize(path);
  } catch (error) {
    throw unreadable(failureText(error));
  }
  // Refused by its size before any of it is read.
  const tooLarge = dataFileSizeProblem(size);
  if (tooLarge) throw unreadable(tooLarge);
  const choose: ColumnChoice | undefined =
    column === undefined
      ? undefined
      : (first) => {
          try {
            return [columnForData(prepareRows([first]).headers, column, path)];
          } catch {
            return [];
          }
        };
  let rows: RowTable;
  try {
    rows = await readRows(hostFile(path, size), kind, choose);
  } catch (error) {
    const prefix = kind === "csv" ? "Error al leer CSV: " : "Error al leer Excel: ";
    throw unreadable(prefix + failureText(error));
  }
  if (rows.length === 0) throw unreadable("El archivo está vacío.");
  return prepareRows(rows);
}

/** Fills the label one --data names with the values of its column. */
async function fillFromData(source: DataSource): Promise<void> {
  const label = labelForData(doc.labels, source.label);
  const prepared = await readDataFile(source.path, source.fileName, source.column);
  const column = columnForData(prepared.headers, source.column, source.path);
  // The file's cells are let go as its values are gathered: nothing else reads them.
  const values = importedColumn(prepared.data, column, true);
  if (values.count === 0) {
    throw new UnattendedError(
      "data",
      unreadableDataText(source.path, "No hay datos en la columna seleccionada."),
    );
  }
  const change = importedField(label, values);
  if (change) setLabelField(label.id, change.field, change.value);
}

async function run(job: UnattendedJob): Promise<void> {
  openProject(job);
  for (const source of job.data) await fillFromData(source);
  const range = runRange(job, exportLastSheet(doc.labels, doc.repeat));
  const announce = (total: number) => invokeCli("cli_sheets", { total: String(total) });
  if (job.each) {
    const prepared = await readDataFile(job.each.path, job.each.fileName);
    await writeEachRun(job, job.each, prepared, range, announce);
  } else {
    await writeUnattendedRun(job, job.target, range, announce);
  }
}

async function report(status: ReportKind, message: string): Promise<void> {
  await invokeCli("cli_done", { status, message });
}

async function main(): Promise<void> {
  try {
    await run(JSON.parse(cliHost.job()) as UnattendedJob);
  } catch (error) {
    if (error instanceof UnattendedError) await report(error.kind, error.message);
    else await report("failed", "Error al exportar: " + failureText(error));
    return;
  }
  await report("done", "");
}

void main();
