// The properties panel: builds the form of the selected label and sends each committed edit to it.
import { setLabelField } from "../document/changes.ts";
import { typeLabel } from "../document/label.ts";
import { doc, findLabel, isSelected, selectedIds } from "../document/state.ts";
import { replacesLabels, touchesLabel, type ChangeRecord } from "../document/change-record.ts";
import { subscribe, subscribeView } from "../document/listeners.ts";
import { alignBar } from "./align.ts";
import { panelLengthUnits, setLengthUnit, UNIT_CHOICES } from "./length-unit.ts";
import { bigTextEditor, isBigText } from "./big-text.ts";
import { committedValue, propsRows, type Action, type Control, type Row } from "./props-layout.ts";
import { loadImageLabel } from "./image-choice.ts";
import { undoable } from "./undo.ts";
import { deleteLabels, duplicateLabels } from "./tools.ts";
import { setRunEnd } from "../repeat/run-length.ts";
import { nextSerie } from "../content/next-serie.ts";
import { openImportCSVForLabel } from "../import/dialog.ts";

type FieldControl = Extract<Control, { commit: unknown }>;
type ButtonControl = Extract<Control, { kind: "button" }>;
type Editable = HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;

/** The pending commit of the field being typed in, so a rebuild never swallows an edit. */
const pendingCommits = new WeakMap<Element, () => void>();
/** Fields whose typing was dropped (undo and redo replace the document under them). */
const discarded = new WeakSet<Element>();
/** The value each field last committed or was shown with: typing that returns to it is no change. */
const committedOf = new WeakMap<Element, string>();
/** Shows a new value in a field that holds a large text through its window of lines. */
const bigTextShown = new WeakMap<Element, (value: string) => void>();

function runAction(action: Action, id: number): void {
  switch (action) {
    // The panel of one of several selected labels duplicates and deletes them all.
    case "duplicate":
      return duplicateLabels(isSelected(id) ? selectedIds() : [id]);
    case "delete":
      return deleteLabels(isSelected(id) ? selectedIds() : [id]);
    case "nextSerie":
      return nextSerie(id);
    case "importData":
      return openImportCSVForLabel(id);
    case "loadImage":
      (document.getElementById("img-upload-" + id) as HTMLInputElement | null)?.click();
  }
}

function applyEdit(id: number, c: FieldControl, raw: string): void {
  undoable(() => applyFieldEdit(id, c, raw));
}

function applyFieldEdit(id: number, c: FieldControl, raw: string): void {
  const value = committedValue(c.commit, raw, c.scale);
  // A name is no drawing change: the list and the status bar follow it, the page does not.
  if (c.commit === "name") return setLabelField(id, "name", value);
  // The end of a series on a repeated page is the run's, shared by every label of the ticket.
  if (c.commit === "run-end") return setRunEnd(id, Number(value));
  // A barcode mode that changes which controls exist rebuilds the panel through the change itself.
  // With several labels selected the field is common to those of the shown label's type.
  for (const target of sameTypeSelected(id)) setLabelField(target, c.key, value);
}

/** The selected labels of the same type as the label with `id` (that one included). */
function sameTypeSelected(id: number): number[] {
  const type = findLabel(id)?.type;
  const ids = selectedIds().filter((other) => findLabel(other)?.type === type);
  return ids.includes(id) ? ids : [id];
}

/** The line above the fields when several labels are selected: which of them an edit reaches. */
function selectionNote(id: number): HTMLElement | null {
  const count = selectedIds().length;
  if (count < 2) return null;
  const same = sameTypeSelected(id).length;
  const note = document.createElement("div");
  note.className = "prop-multi";
  note.id = "prop-multi";
  note.textContent =
    count +
    " etiquetas seleccionadas. Los cambios se aplican a " +
    (same === 1
      ? "esta etiqueta"
      : "las " + same + " de tipo " + typeLabel(String(findLabel(id)?.type ?? ""))) +
    ".";
  return note;
}

function buildField(id: number, c: FieldControl): Editable | HTMLElement {
  if (c.kind === "textarea" && isBigText(c.value)) {
    const big = bigTextEditor(c.value, c.rows ?? 4, (value) => applyEdit(id, c, value));
    big.area.id = "prop-" + c.key;
    big.area.className = "prop-input prop-textarea";
    bigTextShown.set(big.area, big.show);
    return big.root;
  }
  let field: Editable;
  if (c.kind === "textarea") {
    const area = document.createElement("textarea");
    area.rows = c.rows ?? 4;
    field = area;
  } else if (c.kind === "select") {
    const select = document.createElement("select");
    for (const choice of c.choices ?? []) {
      const option = document.createElement("option");
      option.value = choice.value;
      option.textContent = choice.caption;
      select.append(option);
    }
    field = select;
  } else {
    const input = document.createElement("input");
    input.type = c.kind;
    if (c.min !== undefined) input.min = String(c.min);
    if (c.max !== undefined) input.max = String(c.max);
    if (c.step !== undefined) input.step = String(c.step);
    if (c.maxLength !== undefined) input.maxLength = c.maxLength;
    if (c.placeholder !== undefined) input.placeholder = c.placeholder;
    field = input;
  }
  field.id = "prop-" + c.key;
  field.className = "prop-input prop-" + c.kind + (c.codeFace ? " prop-code" : "");
  field.value = c.value;

  committedOf.set(field, c.value);
  const commit = () => {
    if (discarded.has(field) || field.value === committedOf.get(field)) return;
    committedOf.set(field, field.value);
    applyEdit(id, c, field.value);
  };
  pendingCommits.set(field, commit);
  field.addEventListener("change", commit);
  if (field instanceof HTMLInputElement) {
    field.addEventListener("keydown", (e) => {
      if (e.key === "Enter") commit();
    });
  }
  return field;
}

function buildButton(id: number, c: ButtonControl): HTMLElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "btn prop-btn" + (c.danger ? " prop-btn-danger" : "");
  b.id = "prop-btn-" + c.action;
  b.textContent = c.caption;
  if (c.title) b.title = c.title;
  if (c.detail) {
    const detail = document.createElement("span");
    detail.className = "prop-btn-detail";
    detail.textContent = " " + c.detail;
    b.append(detail);
  }
  b.addEventListener("click", () => runAction(c.action, id));
  if (c.action !== "loadImage") return b;

  const chooser = document.createElement("input");
  chooser.type = "file";
  chooser.id = "img-upload-" + id;
  chooser.accept = "image/png,image/jpeg,image/svg+xml";
  chooser.hidden = true;
  chooser.addEventListener("change", () => loadImageLabel(id, chooser));
  const wrap = document.createElement("div");
  wrap.className = "prop-field";
  const caption = document.createElement("label");
  caption.className = "prop-caption";
  caption.textContent = "Imagen";
  wrap.append(caption, b, chooser);
  return wrap;
}

function buildControl(id: number, c: Control): HTMLElement {
  if (c.kind === "note") {
    const note = document.createElement("div");
    note.className = "prop-note";
    note.textContent = c.text;
    return note;
  }
  if (c.kind === "button") return buildButton(id, c);
  const wrap = document.createElement("div");
  wrap.className = "prop-field";
  const caption = document.createElement("label");
  caption.className = "prop-caption";
  caption.textContent = c.caption;
  const field = buildField(id, c);
  caption.htmlFor = "prop-" + c.key;
  wrap.append(caption, field);
  return wrap;
}

/** Commits what is typed in a panel field before the panel is replaced under it. */
function flushPendingEdit(form: HTMLElement): void {
  const active = document.activeElement;
  if (active && form.contains(active)) pendingCommits.get(active)?.();
}

/** Drops what is typed in a panel field: undo and redo act on the document, not on the typing. */
export function discardPendingEdit(): void {
  const form = document.getElementById("props-form");
  const active = document.activeElement;
  if (form && active && form.contains(active)) discarded.add(active);
}

/** What decides the panel's structure: the kind and key of every control, row by row. */
function panelShape(rows: Row[]): string {
  return rows
    .map((row) =>
      row
        .map((c) => {
          const name = "key" in c ? c.key : "action" in c ? c.action : "";
          // A text area turns into a window of lines, and back, as its text grows and shrinks.
          const big = c.kind === "textarea" && isBigText(c.value) ? ":big" : "";
          return c.kind + ":" + name + big;
        })
        .join(","),
    )
    .join("|");
}

/** The label and structure the panel was built for. */
let shownFor: { id: number; shape: string } | null = null;

/**
 * Brings the panel in line with a change of the selected label without rebuilding it, so that the
 * field being typed in keeps its focus and its text; a change of structure rebuilds it.
 */
function refreshProps(): void {
  const form = document.getElementById("props-form");
  const lb = findLabel(doc.selectedId);
  if (!form || !lb) return renderProps();
  const rows = propsRows(lb, panelLengthUnits(), doc.repeat);
  if (!shownFor || shownFor.id !== lb.id || shownFor.shape !== panelShape(rows)) {
    return renderProps();
  }
  const active = document.activeElement;
  const controls = rows.flat();
  for (const c of controls) {
    if (!("key" in c)) continue;
    const field = document.getElementById("prop-" + c.key) as Editable | null;
    if (!field || field === active) continue;
    const showBig = bigTextShown.get(field);
    if (showBig) showBig(c.value);
    else if (field.value !== c.value) field.value = c.value;
    committedOf.set(field, c.value);
  }
  const notes = form.querySelectorAll<HTMLElement>(".prop-note");
  controls
    .filter((c) => c.kind === "note")
    .forEach((c, i) => {
      if (notes[i] && "text" in c) notes[i].textContent = c.text;
    });
  for (const c of controls) {
    if (c.kind !== "button" || !c.detail) continue;
    const detail = document.querySelector(`#prop-btn-${c.action} .prop-btn-detail`);
    if (detail) detail.textContent = " " + c.detail;
  }
}

function redrawProps(records: readonly ChangeRecord[]): void {
  if (records.some((r) => replacesLabels(r) || r.selection !== null)) return renderProps();
  if (doc.selectedId === null) return;
  // A repeat's run decides the range a series shows.
  if (touchesLabel(records, doc.selectedId) || records.some((r) => r.repeat !== null)) {
    refreshProps();
  }
}

subscribeView(redrawProps);

// What is typed in a field is settled when the selection moves or the labels are replaced, not when
// the panel redraws later in the task: the edit then comes before whatever the task does next (an
// undo step that starts, a drag). Undo and redo drop it: they act on the document, not the typing.
subscribe((record) => {
  const form = document.getElementById("props-form");
  if (!form) return;
  if (record.cause === "undo" || record.cause === "redo") discardPendingEdit();
  else if (replacesLabels(record) || record.selection !== null) flushPendingEdit(form);
});

/** Rebuilds the properties panel for the selected label, or shows the notice when none is. */
export function renderProps(): void {
  const form = document.getElementById("props-form");
  const notice = document.getElementById("no-sel");
  if (!form) return;
  flushPendingEdit(form);
  if (doc.selectedId === null) {
    shownFor = null;
    form.hidden = true;
    form.replaceChildren();
    if (notice) notice.hidden = false;
    return;
  }
  const lb = findLabel(doc.selectedId);
  if (!lb) return;
  const id = lb.id;
  const layout = propsRows(lb, panelLengthUnits(), doc.repeat);
  const anotherLabel = shownFor?.id !== id;
  shownFor = { id, shape: panelShape(layout) };
  const rows = layout.map((row) => {
    const el = document.createElement("div");
    el.className = "prop-row" + (row.length > 1 ? " prop-row-split" : "");
    el.append(...row.map((c) => buildControl(id, c)));
    return el;
  });
  const note = selectionNote(id);
  form.replaceChildren(alignBar(), ...(note ? [note] : []), ...rows, unitRow());
  form.hidden = false;
  if (notice) notice.hidden = true;
  // Another label's panel starts at its first field, wherever the last one was scrolled to.
  if (anotherLabel) form.closest("#props")?.scrollTo({ top: 0 });
}

/** The choice of the unit lengths are shown in, at the foot of the panel. */
function unitRow(): HTMLElement {
  const wrap = document.createElement("div");
  wrap.className = "prop-row prop-unit-row";
  const caption = document.createElement("label");
  caption.className = "prop-caption";
  caption.textContent = "Unidad de medida";
  caption.htmlFor = "prop-unit";
  const choice = document.createElement("select");
  choice.id = "prop-unit";
  choice.className = "prop-input prop-select";
  for (const c of UNIT_CHOICES) {
    const option = document.createElement("option");
    option.value = c.value;
    option.textContent = c.caption;
    choice.append(option);
  }
  choice.value = panelLengthUnits().position;
  choice.addEventListener("change", () => {
    const unit = UNIT_CHOICES.find((c) => c.value === choice.value)?.value;
    if (!unit) return;
    setLengthUnit(unit);
    renderProps();
  });
  const field = document.createElement("div");
  field.className = "prop-field";
  field.append(caption, choice);
  wrap.append(field);
  return wrap;
}
