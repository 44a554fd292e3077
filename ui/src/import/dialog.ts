// The data import dialog: fills one label from a column of a CSV file or a spreadsheet, in two steps.
import { expose } from "../expose.ts";
import { findLabel } from "../document/state.ts";
import { setLabelField } from "../document/changes.ts";
import { snapshotForUndo } from "../editing/undo.ts";
import { setStatusInfo } from "../shell/status.ts";
import { readImportFile } from "./reader-client.ts";
import {
  chosenColumn,
  importedColumn,
  dataFileSizeProblem,
  fileKind,
  importedField,
  importTargetKind,
  isImportKind,
  labelChoiceCaption,
  prepareRows,
  previewOfColumn,
  rowsSummary,
  type RowList,
} from "./rules.ts";
import dialogMarkup from "./import-dialog.html";
import "../styles/dialog.css";
import "./import.css";

/** Id of the label being filled; null when no import is under way. */
let _targetLabelId: number | null = null;
/** One caption per column of the file read last. */
let _csvHeaders: string[] = [];
/** The data rows of the file read last (a row may be shorter than others). */
let _csvData: RowList = [];
/**
 * Counts file reads; a read that finishes after the dialog was reopened, cancelled or given
 * another file belongs to an earlier choice and is dropped.
 */
let readGeneration = 0;

function el<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

function fileInput(): HTMLInputElement | null {
  return document.getElementById("import-csv-file") as HTMLInputElement | null;
}

function showStep(step: 1 | 2): void {
  el("csv-step-1").hidden = step !== 1;
  el("csv-step-2").hidden = step !== 2;
}

function setReading(reading: boolean): void {
  el("csv-drop").classList.toggle("reading", reading);
  el("csv-reading").hidden = !reading;
}

function hideDialog(): void {
  readGeneration++;
  setReading(false);
  el("csv-modal").hidden = true;
}

/** Puts the dialog's markup into the page once and connects its controls. */
function mountDialog(): void {
  if (document.getElementById("csv-modal")) return;
  document.body.insertAdjacentHTML("beforeend", dialogMarkup);
  const drop = el("csv-drop");
  const choose = () => fileInput()?.click();
  drop.addEventListener("click", choose);
  drop.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      choose();
    }
  });
  el("csv-cancel").addEventListener("click", hideDialog);
  el("csv-col-select").addEventListener("change", updateCSVPreview);
}

/** Opens the dialog on its first step to fill the label with `labelId`. */
export function openImportCSVForLabel(labelId: number): void {
  const label = findLabel(Number(labelId));
  if (!label || importTargetKind(label) === null) return;
  _csvData = [];
  _csvHeaders = [];
  _targetLabelId = label.id;
  readGeneration++;
  setReading(false);
  showStep(1);
  // Choosing the same file again must count as a new choice.
  const input = fileInput();
  if (input) input.value = "";
  el("csv-modal").hidden = false;
}

/** Reads the file chosen in the file chooser and, when it has rows, moves on to step 2. */
export async function handleCSVImport(input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  if (!file) return;
  const kind = fileKind(file.name);
  if (!isImportKind(kind)) {
    alert("Formato no soportado. Usá CSV, XLS o XLSX.");
    input.value = "";
    return;
  }
  const readFailure = kind === "csv" ? "Error al leer CSV: " : "Error al leer Excel: ";
  // Refused by its size before any of it is read: a huge file would only fill memory.
  const tooLarge = dataFileSizeProblem(file.size);
  if (tooLarge) {
    alert(readFailure + tooLarge);
    input.value = "";
    return;
  }
  const generation = ++readGeneration;
  setReading(true);
  let rows: RowList;
  try {
    rows = await readImportFile(file, kind);
  } catch (error) {
    if (generation !== readGeneration) return;
    setReading(false);
    const message = error instanceof Error ? error.message : String(error);
    alert(readFailure + message);
    return;
  } finally {
    // Lets the same file be chosen again after a failure or a change of mind.
    input.value = "";
  }
  if (generation !== readGeneration) return;
  setReading(false);
  processParsedData(rows, file.name);
}

/** Prepares step 2 from the rows read from a file: captions, the label choice, the preview. */
export function processParsedData(rows: RowList, filename: string): void {
  if (!rows || !(rows.length > 0)) {
    alert("El archivo está vacío.");
    return;
  }
  const prepared = prepareRows(rows);
  _csvHeaders = prepared.headers;
  _csvData = prepared.data;

  const columnChoice = el<HTMLSelectElement>("csv-col-select");
  columnChoice.replaceChildren(
    ..._csvHeaders.map((caption, i) => {
      const option = document.createElement("option");
      option.value = String(i);
      option.textContent = caption;
      return option;
    }),
  );
  columnChoice.selectedIndex = _csvHeaders.length > 0 ? 0 : -1;

  const labelChoice = el<HTMLSelectElement>("csv-label-select");
  const target = findLabel(_targetLabelId);
  const kind = target ? importTargetKind(target) : null;
  labelChoice.replaceChildren();
  if (target && kind !== null) {
    const option = document.createElement("option");
    option.value = String(target.id);
    option.textContent = labelChoiceCaption(kind, target.id);
    option.selected = true;
    labelChoice.append(option);
  }
  labelChoice.disabled = true;

  const name = document.createElement("b");
  name.textContent = filename;
  el("csv-preview-info").replaceChildren(
    name,
    document.createTextNode(rowsSummary(_csvData.length, prepared.hasHeader)),
  );

  updateCSVPreview();
  showStep(2);
}

/** Lists the chosen column's first values, and how many rows follow. */
export function updateCSVPreview(): void {
  const column = chosenColumn(el<HTMLSelectElement>("csv-col-select").value);
  const { lines, moreRows } = previewOfColumn(_csvData, column);
  const items = lines.map((text) => {
    const line = document.createElement("div");
    line.textContent = text;
    return line;
  });
  if (moreRows > 0) {
    const more = document.createElement("div");
    more.className = "csv-preview-more";
    more.textContent = `… y ${moreRows} más`;
    items.push(more);
  }
  el("csv-preview-list").replaceChildren(...items);
}

/** Back to choosing a file; what was read stays until another file is read. */
export function csvBack(): void {
  showStep(1);
}

/** Writes the chosen column into the target label, with an undo step, and closes the dialog. */
export function applyCSVData(): void {
  const column = chosenColumn(el<HTMLSelectElement>("csv-col-select").value);
  const labelChoice = el<HTMLSelectElement>("csv-label-select");
  const label = labelChoice.value === "" ? undefined : findLabel(Number(labelChoice.value));
  if (!label) return;
  const values = importedColumn(_csvData, column);
  if (values.count === 0) {
    alert("No hay datos en la columna seleccionada.");
    return;
  }

  snapshotForUndo();
  // The column goes in as one text: the label, the panel and autosave follow the announced change.
  const change = importedField(label, values);
  if (change) setLabelField(label.id, change.field, change.value);
  setStatusInfo(`${values.count} valores importados correctamente`);

  hideDialog();
  _targetLabelId = null;
  labelChoice.disabled = false;
}

expose({
  openImportCSVForLabel,
  handleCSVImport,
  processParsedData,
  updateCSVPreview,
  csvBack,
  applyCSVData,
});

// The markup goes in at start-up, so that the dialog's ids exist before anything asks for them.
mountDialog();
