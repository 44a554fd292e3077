// The "Repetir en la hoja" dialog: the grid of one ticket, its numbering across the copies, the
// labels it holds and the crop marks; applying it changes the document's repeat.
import "../styles/dialog.css";
import "./repeat.css";
import dialogMarkup from "./repeat-modal.html";
import { doc } from "../document/state.ts";
import { setRepeat } from "../document/changes.ts";
import {
  REPEAT_ORDERS,
  REPEAT_PRESETS,
  copiesPerSheet,
  repeatFromPreset,
  type SheetRepeat,
} from "./sheet-repeat.ts";
import { expose } from "../expose.ts";
import { setStatusInfo } from "../shell/status.ts";
import { undoable } from "../editing/undo.ts";
import {
  gridProblem,
  orderNote,
  proposedSheets,
  repeatFromFields,
  repeatSummary,
} from "./rules.ts";
import "./copies.ts";
import { keepSeriesEndsWithRun } from "./run-length.ts";

function el<T extends HTMLElement = HTMLInputElement>(id: string): T {
  return document.getElementById(id) as T;
}

/** Whether the user typed the sheets: a grid chosen afterwards then leaves them alone. */
let sheetsTyped = false;

const GRID_FIELDS: [string, keyof SheetRepeat][] = [
  ["rp-w", "ticketWMm"],
  ["rp-h", "ticketHMm"],
  ["rp-cols", "columns"],
  ["rp-rows", "rows"],
  ["rp-ox", "offsetXMm"],
  ["rp-oy", "offsetYMm"],
  ["rp-gx", "gapXMm"],
  ["rp-gy", "gapYMm"],
];

function showGrid(r: SheetRepeat): void {
  for (const [id, key] of GRID_FIELDS) el(id).value = String(r[key]);
}

function checkedLabelIds(): number[] | null {
  if (el("rp-all").checked) return null;
  return [...el<HTMLElement>("rp-labels").querySelectorAll<HTMLInputElement>("input:checked")].map(
    (box) => Number(box.value),
  );
}

function fieldsRepeat(): SheetRepeat | string {
  return repeatFromFields({
    ticketWMm: el("rp-w").value,
    ticketHMm: el("rp-h").value,
    columns: el("rp-cols").value,
    rows: el("rp-rows").value,
    offsetXMm: el("rp-ox").value,
    offsetYMm: el("rp-oy").value,
    gapXMm: el("rp-gx").value,
    gapYMm: el("rp-gy").value,
    order: el<HTMLSelectElement>("rp-order").value,
    sheets: el("rp-sheets").value,
    cropMarks: el("rp-marks").checked,
    labelIds: checkedLabelIds(),
  });
}

/** The preset whose grid the fields hold, or "" (Personalizado). */
function matchingPreset(): string {
  const at = REPEAT_PRESETS.findIndex((p) =>
    GRID_FIELDS.every(([id, key]) => Number(el(id).value) === p[key as keyof typeof p]),
  );
  return at < 0 ? "" : String(at);
}

/** Refreshes the note, the summary and the preset shown after any field changed. */
export function repeatFieldChanged(event?: Event): void {
  if (event?.target === el("rp-sheets")) sheetsTyped = true;
  el<HTMLSelectElement>("rp-preset").value = matchingPreset();
  const r = fieldsRepeat();
  const summary = el<HTMLElement>("rp-summary");
  if (typeof r === "string") {
    summary.textContent = r;
    summary.classList.add("rp-problem");
    el<HTMLElement>("rp-order-note").textContent = "";
    return;
  }
  const problem = gridProblem(r, doc.canvasW, doc.canvasH);
  summary.textContent = problem ? `${repeatSummary(r)}. ${problem}` : repeatSummary(r);
  summary.classList.toggle("rp-problem", problem !== null);
  el<HTMLElement>("rp-order-note").textContent = orderNote(r);
}

/** Fills the grid from a preset of the list ("" keeps the fields as they are). */
export function applyRepeatPreset(value: string): void {
  const p = REPEAT_PRESETS[Number(value)];
  if (value === "" || !p) return;
  const r = repeatFromPreset(p, 1);
  showGrid(r);
  el("rp-marks").checked = r.cropMarks;
  if (!sheetsTyped) el("rp-sheets").value = String(proposedSheets(doc.labels, copiesPerSheet(r)));
  repeatFieldChanged();
}

/** "Todas las etiquetas" checks every label; unchecking it lets single labels be chosen. */
export function repeatAllChanged(): void {
  const all = el("rp-all").checked;
  el<HTMLElement>("rp-labels")
    .querySelectorAll<HTMLInputElement>("input")
    .forEach((box) => {
      if (all) box.checked = true;
      box.disabled = all;
    });
  repeatFieldChanged();
}

function showLabels(ids: number[] | null): void {
  const list = el<HTMLElement>("rp-labels");
  list.replaceChildren();
  for (const lb of doc.labels) {
    const row = document.createElement("label");
    row.className = "rp-check";
    const box = document.createElement("input");
    box.type = "checkbox";
    box.value = String(lb.id);
    box.checked = ids === null || ids.includes(lb.id);
    box.disabled = ids === null;
    box.addEventListener("change", () => repeatFieldChanged());
    row.append(box, document.createTextNode(" " + String(lb.name ?? lb.id)));
    list.append(row);
  }
  el("rp-all").checked = ids === null;
}

/** Opens the dialog on the page's repeat, or on the first common grid for a page without one. */
export function openRepeatModal(): void {
  const current = doc.repeat;
  const r = current ?? repeatFromPreset(REPEAT_PRESETS[0], 1);
  sheetsTyped = current !== null;
  showGrid(r);
  el<HTMLSelectElement>("rp-order").value = r.order;
  el("rp-sheets").value = String(
    current ? current.sheets : proposedSheets(doc.labels, copiesPerSheet(r)),
  );
  el("rp-marks").checked = r.cropMarks;
  showLabels(r.labelIds);
  el<HTMLElement>("rp-remove").hidden = current === null;
  repeatFieldChanged();
  el<HTMLElement>("repeat-modal").hidden = false;
}

export function closeRepeatModal(): void {
  el<HTMLElement>("repeat-modal").hidden = true;
}

function changeRepeat(repeat: SheetRepeat | null): void {
  undoable(() => {
    setRepeat(repeat);
    keepSeriesEndsWithRun();
  });
}

/** Applies the dialog's repeat to the page; a field that cannot be read keeps the dialog open. */
export function applySheetRepeat(): void {
  const r = fieldsRepeat();
  if (typeof r === "string") {
    alert(r);
    return;
  }
  closeRepeatModal();
  changeRepeat(r);
  setStatusInfo(`Repetición: ${repeatSummary(r)}`);
}

/** Back to one design per sheet; the labels stay as they are. */
export function removeSheetRepeat(): void {
  closeRepeatModal();
  changeRepeat(null);
  setStatusInfo("Repetición quitada: una copia por hoja");
}

function mountDialog(): void {
  if (document.getElementById("repeat-modal")) return;
  document.body.insertAdjacentHTML("beforeend", dialogMarkup);
  const preset = el<HTMLSelectElement>("rp-preset");
  preset.append(new Option("Personalizado", ""));
  REPEAT_PRESETS.forEach((p, k) => preset.append(new Option(p.caption, String(k))));
  const order = el<HTMLSelectElement>("rp-order");
  for (const o of REPEAT_ORDERS) order.append(new Option(o.caption, o.value));
}

expose({
  openRepeatModal,
  closeRepeatModal,
  applyRepeatPreset,
  repeatFieldChanged,
  repeatAllChanged,
  applySheetRepeat,
  removeSheetRepeat,
});

mountDialog();
