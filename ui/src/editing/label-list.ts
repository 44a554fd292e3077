// The sidebar's label list: one row per label with its type tag, its name and the row actions.
import { doc, findLabel, isSelected } from "../document/state.ts";
import { replacesLabels, type ChangeRecord } from "../document/change-record.ts";
import { subscribeView } from "../document/listeners.ts";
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

/** Lists up to this many labels have a row each; longer ones have rows only in and near the view. */
const ROWS_ALL_UP_TO = 400;
/** Rows kept beyond each edge of the view of a long list, so that a short scroll finds them built. */
const ROWS_BEYOND_VIEW = 30;
/** Distance between the tops of two rows, in px, until the list has been measured. */
const ROW_PITCH_GUESS = 31;
const PAD_CLASS = "label-list-pad";

/**
 * A long list lays out and paints only the rows near its view: a list of every row of a design of
 * thousands of labels made each change of the list (a row added, one selected) lay them all out
 * again, in time growing faster than their number. Two empty blocks stand for the rows above and
 * below the ones built, so the list scrolls as far as if every row were there.
 */
const windowed = {
  on: false,
  /** Index of the first label with a row, and one past the last. */
  start: 0,
  end: 0,
  /** Distance between the tops of two rows, in px, as measured. */
  pitch: 0,
};

function rowFor(lb: (typeof doc.labels)[number]): HTMLElement {
  return labelRow(lb.id, String(lb.type), String(lb.name ?? ""), isSelected(lb.id));
}

function pad(): HTMLElement {
  const block = document.createElement("div");
  block.className = PAD_CLASS;
  return block;
}

/** The rows of labels [start, end) between the blocks that stand for the others. */
function buildWindow(list: HTMLElement, start: number, end: number): void {
  const labels = doc.labels;
  const rows: HTMLElement[] = [];
  for (let i = start; i < end; i++) rows.push(rowFor(labels[i]));
  windowed.start = start;
  windowed.end = end;
  const above = pad();
  const below = pad();
  const standFor = (pitch: number) => {
    above.style.height = `${start * pitch}px`;
    below.style.height = `${(labels.length - end) * pitch}px`;
  };
  standFor(windowed.pitch || ROW_PITCH_GUESS);
  list.replaceChildren(above, ...rows, below);
  if (rows.length >= 2) {
    // Rows are all alike: two of them give the pitch of all, to the fraction of a px, as ten
    // thousand rows add up any rounding. Measured at every build, since the interface's face may
    // arrive after the first; a list not shown measures nothing.
    const measured = rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top;
    if (measured > 0 && measured !== (windowed.pitch || ROW_PITCH_GUESS)) {
      windowed.pitch = measured;
      standFor(measured);
    }
  }
}

/** The labels whose rows a view of the list from `scrollTop` shows, with room beyond each edge. */
function rangeAround(list: HTMLElement, scrollTop: number): [number, number] {
  const pitch = windowed.pitch || ROW_PITCH_GUESS;
  const count = doc.labels.length;
  const first = Math.floor(scrollTop / pitch);
  const shown = Math.ceil((list.clientHeight || window.innerHeight) / pitch) + 1;
  const start = Math.max(0, Math.min(count, first - ROWS_BEYOND_VIEW));
  const end = Math.min(count, first + shown + ROWS_BEYOND_VIEW);
  return [start, end];
}

/** Builds the rows a scroll or a resize brought into view, if some are missing. */
function followView(): void {
  const list = document.getElementById("label-list");
  if (!list || !windowed.on) return;
  const pitch = windowed.pitch || ROW_PITCH_GUESS;
  const first = Math.floor(list.scrollTop / pitch);
  const last = Math.ceil((list.scrollTop + list.clientHeight) / pitch);
  if (first >= windowed.start && Math.min(last, doc.labels.length) <= windowed.end) return;
  buildWindow(list, ...rangeAround(list, list.scrollTop));
}

let following = false;
function followViewOf(list: HTMLElement): void {
  if (following) return;
  following = true;
  list.addEventListener("scroll", followView, { passive: true });
  if (typeof ResizeObserver === "function") new ResizeObserver(followView).observe(list);
}

/** Redraws the label list and the label count from the document; a long list has rows near its view. */
export function renderLabelList(): void {
  const list = document.getElementById("label-list");
  if (list) {
    const labels = doc.labels;
    windowed.on = labels.length > ROWS_ALL_UP_TO;
    if (windowed.on) {
      followViewOf(list);
      buildWindow(list, ...rangeAround(list, list.scrollTop));
    } else {
      list.replaceChildren(...labels.map(rowFor));
    }
    revealSelectedRow(list);
  }
  const count = document.getElementById("label-count");
  if (count) count.textContent = String(doc.labels.length);
}

/**
 * Moves the selected mark to the row of the selected label. Selecting happens on every press on a
 * label, so when the rows built match the labels only their marks change; otherwise the list is
 * redrawn.
 */
export function refreshListSelection(): void {
  const list = document.getElementById("label-list");
  const rows = list
    ? (Array.from(list.children) as HTMLElement[]).filter((el) =>
        el.classList.contains("label-row"),
      )
    : [];
  const first = windowed.on ? windowed.start : 0;
  const expected = windowed.on ? windowed.end - windowed.start : doc.labels.length;
  const inStep =
    rows.length === expected &&
    first + expected <= doc.labels.length &&
    rows.every(
      (row, i) =>
        row.dataset.id === String(doc.labels[first + i].id) &&
        row.querySelector(".label-row-name")?.textContent ===
          String(doc.labels[first + i].name ?? ""),
    );
  if (!inStep) return renderLabelList();
  for (const row of rows) {
    row.classList.toggle("selected", isSelected(Number(row.dataset.id)));
  }
  revealSelectedRow(list);
}

/** Scrolls the list just enough to show the selected row, as a label picked on the page may be far down. */
function revealSelectedRow(list: HTMLElement | null): void {
  if (!list) return;
  if (windowed.on && doc.selectedId !== null) {
    const index = doc.labels.findIndex((lb) => lb.id === doc.selectedId);
    // A row far from the view is built first, so that it can be scrolled to.
    if (index >= 0 && (index < windowed.start || index >= windowed.end)) {
      const pitch = windowed.pitch || ROW_PITCH_GUESS;
      buildWindow(list, ...rangeAround(list, index * pitch));
    }
  }
  list.querySelector<HTMLElement>(".label-row.selected")?.scrollIntoView({ block: "nearest" });
}

/** Shows a renamed label's new name in its row. */
function showRowName(id: number): void {
  const lb = findLabel(id);
  const name = document.querySelector<HTMLElement>(
    `#label-list > .label-row[data-id="${id}"] .label-row-name`,
  );
  if (!lb) return renderLabelList();
  // A long list builds the row when it comes into view, with the name it has then.
  if (!name) return windowed.on ? undefined : renderLabelList();
  name.textContent = String(lb.name ?? "");
  name.title = name.textContent;
}

function redrawList(records: readonly ChangeRecord[]): void {
  const rowsChanged = records.some(
    (r) => replacesLabels(r) || r.added.length > 0 || r.removed.length > 0,
  );
  if (rowsChanged) {
    renderLabelList();
    return;
  }
  for (const r of records) {
    for (const [id, u] of r.updated) if (u.keys.includes("name")) showRowName(id);
  }
  if (records.some((r) => r.selection !== null)) refreshListSelection();
}

subscribeView(redrawList);
