// The sidebar's label list: one row per label with its type tag, its name and the row actions.
import { doc, findLabel, isSelected } from "../document/state.ts";
import { replacesLabels, subscribeView, type DocChange } from "../document/store.ts";
import { yieldThen } from "../surface/surface.ts";
import { typeTag } from "./rules.ts";
import { selectLabel } from "./selection.ts";
import { deleteLabel, duplicateLabel } from "./tools.ts";

const KNOWN_TAG_TYPES = new Set([
  "num",
  "barcode",
  "qr",
  "text",
  "statictext",
  "image",
  "line",
  "rect",
]);

function actionButton(text: string, title: string, className: string, run: () => void) {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "label-row-action " + className;
  b.textContent = text;
  b.title = title;
  b.addEventListener("click", (e) => {
    // The row's own click selects; an action must not select a label it just removed.
    e.stopPropagation();
    run();
  });
  return b;
}

function labelRow(id: number, type: string, name: string, selected: boolean): HTMLElement {
  const row = document.createElement("div");
  row.className = "label-row" + (selected ? " selected" : "");
  row.dataset.id = String(id);

  const tag = document.createElement("span");
  tag.className = "type-tag " + (KNOWN_TAG_TYPES.has(type) ? "type-tag-" + type : "type-tag-other");
  tag.textContent = typeTag(type);

  const label = document.createElement("span");
  label.className = "label-row-name";
  label.textContent = name;
  label.title = name;

  row.append(
    tag,
    label,
    actionButton("⧉", "Duplicar etiqueta", "dup", () => duplicateLabel(id)),
    actionButton("✕", "Eliminar", "del", () => deleteLabel(id)),
  );
  row.addEventListener("click", () => selectLabel(id));
  return row;
}

/** Lists up to this many rows are built at once; longer ones frame by frame. */
const ROWS_BUILT_AT_ONCE = 400;
/** Time given to building rows of a long list before the page may draw, in ms. */
const ROW_SLICE_BUDGET_MS = 8;
/** Counts list redraws, so that a newer one stops the frames of an older one. */
let listTurn = 0;

/** Redraws the label list and the label count from the document; a long list is built in slices. */
export function renderLabelList(): void {
  const list = document.getElementById("label-list");
  if (list) {
    const turn = ++listTurn;
    const labels = doc.labels.slice();
    const row = (lb: (typeof labels)[number]) =>
      labelRow(lb.id, String(lb.type), String(lb.name ?? ""), isSelected(lb.id));
    list.replaceChildren(...labels.slice(0, ROWS_BUILT_AT_ONCE).map(row));
    let next = Math.min(labels.length, ROWS_BUILT_AT_ONCE);
    const slice = () => {
      if (turn !== listTurn) return;
      const started = performance.now();
      const fragment = document.createDocumentFragment();
      while (next < labels.length && performance.now() - started < ROW_SLICE_BUDGET_MS) {
        fragment.appendChild(row(labels[next++]));
      }
      list.appendChild(fragment);
      if (next < labels.length) yieldThen(slice);
      else revealSelectedRow(list);
    };
    if (next < labels.length) yieldThen(slice);
    else revealSelectedRow(list);
  }
  const count = document.getElementById("label-count");
  if (count) count.textContent = String(doc.labels.length);
}

/**
 * Moves the selected mark to the row of the selected label. Selecting happens on every press on a
 * label, so when the rows already match the labels only their marks change; otherwise the list is
 * redrawn.
 */
export function refreshListSelection(): void {
  const list = document.getElementById("label-list");
  const rows = list ? (Array.from(list.children) as HTMLElement[]) : [];
  const inStep =
    rows.length === doc.labels.length &&
    rows.every(
      (row, i) =>
        row.dataset.id === String(doc.labels[i].id) &&
        row.querySelector(".label-row-name")?.textContent === String(doc.labels[i].name ?? ""),
    );
  if (!inStep) return renderLabelList();
  for (const row of rows) {
    row.classList.toggle("selected", isSelected(Number(row.dataset.id)));
  }
  revealSelectedRow(list);
}

/** Scrolls the list just enough to show the selected row, as a label picked on the page may be far down. */
function revealSelectedRow(list: HTMLElement | null): void {
  list?.querySelector<HTMLElement>(".label-row.selected")?.scrollIntoView({ block: "nearest" });
}

/** Shows a renamed label's new name in its row. */
function showRowName(id: number): void {
  const lb = findLabel(id);
  const name = document.querySelector<HTMLElement>(
    `#label-list > .label-row[data-id="${id}"] .label-row-name`,
  );
  if (!lb || !name) return renderLabelList();
  name.textContent = String(lb.name ?? "");
  name.title = name.textContent;
}

function redrawList(changes: readonly DocChange[]): void {
  const rowsChanged =
    replacesLabels(changes) ||
    changes.some((c) => c.type === "labels-added" || c.type === "labels-removed");
  if (rowsChanged) {
    renderLabelList();
    return;
  }
  for (const c of changes) if (c.type === "label-changed" && c.key === "name") showRowName(c.id);
  if (changes.some((c) => c.type === "selection")) refreshListSelection();
}

subscribeView(redrawList);
