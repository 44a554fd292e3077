// The unattended export: reads the job the host hands over (project, data files, choices), fills
// labels as the import dialog does, and writes the run through the same export as the dialog.
import { exportLastSheet } from "../content/repeat.ts";
import { setLabelField } from "../document/changes.ts";
import { showPageSizeFields } from "../document/page.ts";
import { applyProjectData } from "../document/project.ts";
import { ProjectRecordError } from "../document/record.ts";
import { doc } from "../document/state.ts";
import { readImportFile } from "../import/reader-client.ts";
import {
  columnValues,
  fileKind,
  importedField,
  isImportKind,
  prepareRows,
} from "../import/rules.ts";
import { failureText } from "../output/export-rules.ts";
import { prepareQrPool } from "../output/qr-pool.ts";
import { writeUnattendedRun } from "./write-run.ts";
import {
  UnattendedError,
  bytesOfBase64,
  columnForData,
  labelForData,
  malformedProjectText,
  runRange,
  unreadableDataText,
  type DataSource,
  type ReportKind,
  type UnattendedJob,
} from "./rules.ts";

function host(): VelumoHost {
  if (!window.velumoHost) throw new Error("sin puente con el programa");
  return window.velumoHost;
}

/** The project file's record as the open document, its background decoded. */
async function openProject(job: UnattendedJob): Promise<void> {
  let decoded: Promise<void>;
  try {
    // A background that cannot be decoded leaves the page white, as when the project is opened.
    decoded = applyProjectData(JSON.parse(job.project));
  } catch (error) {
    if (error instanceof SyntaxError || error instanceof ProjectRecordError) {
      throw new UnattendedError("malformed", malformedProjectText(job.projectPath, error.message));
    }
    throw error;
  }
  showPageSizeFields(doc.canvasW, doc.canvasH);
  await decoded;
}

/** Fills one label from a column of a data file, with the import dialog's rules. */
async function applyData(source: DataSource): Promise<void> {
  const label = labelForData(doc.labels, source.label);
  const kind = fileKind(source.fileName);
  const unreadable = (why: string) =>
    new UnattendedError("data", unreadableDataText(source.path, why));
  if (!isImportKind(kind)) throw unreadable("Formato no soportado. Usá CSV, XLS o XLSX.");
  let rows: string[][];
  try {
    rows = await readImportFile(new Blob([bytesOfBase64(source.base64)]), kind);
  } catch (error) {
    const prefix = kind === "csv" ? "Error al leer CSV: " : "Error al leer Excel: ";
    throw unreadable(prefix + failureText(error));
  }
  if (rows.length === 0) throw unreadable("El archivo está vacío.");
  const prepared = prepareRows(rows);
  const column = columnForData(prepared.headers, source.column, source.path);
  const values = columnValues(prepared.data, column);
  if (values.length === 0) throw unreadable("No hay datos en la columna seleccionada.");
  const change = importedField(label, values);
  if (change) setLabelField(label.id, change.field, change.value);
}

async function run(job: UnattendedJob): Promise<void> {
  await openProject(job);
  // The QR worker starts while the data files are read and the run is checked.
  if (doc.labels.some((lb) => lb.type === "qr")) void prepareQrPool();
  for (const source of job.data) await applyData(source);
  const range = runRange(job, exportLastSheet(doc.labels, doc.repeat));
  await writeUnattendedRun(job, range, (total) =>
    host().invoke("cli_sheets", { total: String(total) }),
  );
}

async function report(status: ReportKind, message: string): Promise<void> {
  await host().invoke("cli_done", { status, message });
}

async function main(): Promise<void> {
  try {
    const job = (await host().invoke("cli_job")) as UnattendedJob;
    await run(job);
  } catch (error) {
    console.error("Export error:", error);
    if (error instanceof UnattendedError) await report(error.kind, error.message);
    else await report("failed", "Error al exportar: " + failureText(error));
    return;
  }
  await report("done", "");
}

// From here on every failure is caught and reported by the run itself.
window.onerror = null;
void main();
