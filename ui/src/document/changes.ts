// The operations that change the document state and announce what they changed.
import type { SheetRepeat } from "../content/repeat.ts";
import type { Label } from "./label.ts";
import { doc, findLabel, selectedIds } from "./state.ts";
import { announce, changeDocument } from "./store.ts";

/** Sets field `key` of the label with `id` to `val` and announces it; an unknown id does nothing. */
export function setLabelField(id: number, key: string, val: unknown): void {
  const lb = findLabel(id);
  if (!lb) return;
  lb[key] = val;
  announce({ type: "label-changed", id, key });
}

/** Announces that fields of the label with `id` were changed in place (a drag, a resize, a move). */
export function labelChanged(id: number, key: string | null = null): void {
  if (findLabel(id)) announce({ type: "label-changed", id, key });
}

/** Appends labels at the top of the drawing order. */
export function appendLabels(labels: Label[]): void {
  if (labels.length === 0) return;
  doc.labels.push(...labels);
  announce({ type: "labels-added", ids: labels.map((lb) => lb.id) });
}

/** Removes the label with `id`; a selected one is unselected first. */
export function removeLabel(id: number): void {
  removeLabels([id]);
}

/** Removes the labels with `ids`; the selection lets go of them first. */
export function removeLabels(ids: readonly number[]): void {
  const gone = new Set(ids.filter((id) => findLabel(id)));
  if (gone.size === 0) return;
  changeDocument(() => {
    if (selectedIds().some((id) => gone.has(id))) {
      const kept = selectedIds().filter((id) => !gone.has(id));
      selectLabelIds(kept, doc.selectedId !== null && gone.has(doc.selectedId) ? null : undefined);
    }
    doc.labels = doc.labels.filter((lb) => !gone.has(lb.id));
    announce({ type: "labels-removed", ids: [...gone] });
  });
}

/** Puts restored labels (undo, redo) or a template's labels in place of the list. */
export function replaceLabels(labels: Label[], cause: "undo" | "redo" | "template"): void {
  doc.labels = labels;
  announce({ type: "labels-replaced", cause });
}

/** Selects the label with `id`, or nothing with null. Selecting again still announces it. */
export function selectLabelId(id: number | null): void {
  const previous = doc.selectedId;
  doc.selectedId = id;
  doc.selection = id === null ? [] : [id];
  announce({ type: "selection", previous });
}

/**
 * Selects the labels with `ids`; `primary` (by default the last of them still selected, or null to
 * drop the shown one) is the one the properties panel shows.
 */
export function selectLabelIds(ids: readonly number[], primary?: number | null): void {
  const known = ids.filter((id) => findLabel(id));
  const previous = doc.selectedId;
  let shown = primary === undefined ? (previous ?? null) : primary;
  if (shown === null || !known.includes(shown))
    shown = known.length ? known[known.length - 1] : null;
  doc.selectedId = shown;
  doc.selection = shown === null ? [] : known;
  announce({ type: "selection", previous });
}

/** Sets the page size in page px. */
export function setPageSize(widthPx: number, heightPx: number): void {
  doc.canvasW = widthPx;
  doc.canvasH = heightPx;
  announce({ type: "page" });
}

/** Repeats the ticket across the sheet as `repeat` says, or stops repeating it with null. */
export function setSheetRepeat(repeat: SheetRepeat | null): void {
  doc.repeat = repeat;
  announce({ type: "repeat" });
}

/** Announces that the undo or redo stack changed. */
export function historyChanged(): void {
  announce({ type: "history" });
}

/** Announces that the background changed; `stored` when a record's background finished decoding. */
export function backgroundChanged(stored = false): void {
  announce({ type: "background", stored });
}

/** Sets the project's name (and, when given, its current file) and announces it. */
export function setProjectIdentity(name: string, filePath?: string | null, opened = false): void {
  doc.currentProjectName = name;
  if (filePath !== undefined) doc.currentFilePath = filePath;
  announce({ type: "project", opened });
}

/**
 * A save made `path` the design's current file. The file holds the design as the save found it;
 * autosave writes what changed since.
 */
export function setSavedFile(path: string): void {
  doc.currentFilePath = path;
  announce({ type: "project", opened: false, saved: true });
}

/**
 * Announces that the whole design was put in place (a new or an emptied design, set in `doc` by the
 * caller): every view shows it anew. Not an edit: nothing is written for it.
 */
export function designReplaced(): void {
  announce({ type: "loaded" });
}
