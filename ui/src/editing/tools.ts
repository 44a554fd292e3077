// Adding, deleting and duplicating labels: each action is one undo step; the views and
// autosave follow what it announces.
import {
  appendLabels,
  removeLabel,
  removeLabels,
  selectLabelId,
  selectLabelIds,
} from "../document/changes.ts";
import { clearSpot, createLabel, type Label } from "../document/label.ts";
import { doc, findLabel, nextLabelId } from "../document/state.ts";
import { changeDocument } from "../document/store.ts";
import { copyName } from "./rules.ts";
import { setInfo } from "./screen.ts";
import { undoable } from "./undo.ts";

/** Appends a new label of `type` with its defaults, clear of the labels there, and selects it. */
export function addLabel(type: string): void {
  undoable(() => {
    const lb = createLabel(type, nextLabelId());
    Object.assign(lb, clearSpot(lb, doc.labels));
    changeDocument(() => {
      appendLabels([lb]);
      selectLabelId(lb.id);
    });
  });
}

/** Adds an image label; it shows its placeholder frame until a picture is loaded into it. */
export function addImageLabel(): void {
  addLabel("image");
}

/** Removes the label with `id` and its element; the empty-state notice stays hidden. */
export function deleteLabel(id: number): void {
  undoable(() => removeLabel(id));
}

/** Adds a copy of the label with `id` (every field, stored extras included), 20 px right and below. */
export function duplicateLabel(id: number): void {
  const source = findLabel(id);
  if (!source) return;
  const copy = JSON.parse(JSON.stringify(source)) as Label;
  copy.id = nextLabelId();
  copy.name = copyName(source.name);
  copy.x = (Number(source.x) || 0) + 20;
  copy.y = (Number(source.y) || 0) + 20;
  undoable(() =>
    changeDocument(() => {
      appendLabels([copy]);
      selectLabelId(copy.id);
    }),
  );
  setInfo("Etiqueta duplicada: " + copy.name);
}

/** Removes the labels with `ids` as one step. */
export function deleteLabels(ids: readonly number[]): void {
  if (ids.length === 1) return deleteLabel(ids[0]);
  undoable(() => removeLabels(ids));
}

/**
 * Copies of `labels` under new ids and copy names, moved by `offset` page px right and below; every
 * field, stored extras included, is carried over.
 */
export function copiesOf(labels: readonly Label[], offset: number): Label[] {
  return labels.map((source) => {
    const copy = JSON.parse(JSON.stringify(source)) as Label;
    copy.id = nextLabelId();
    copy.name = copyName(source.name);
    copy.x = (Number(source.x) || 0) + offset;
    copy.y = (Number(source.y) || 0) + offset;
    return copy;
  });
}

/** Adds the copies as one step, on top of the drawing order, and selects them. */
export function addCopies(copies: Label[]): void {
  if (copies.length === 0) return;
  undoable(() => {
    appendLabels(copies);
    selectLabelIds(
      copies.map((lb) => lb.id),
      copies[copies.length - 1].id,
    );
  });
}

/** Duplicates the labels with `ids` 20 px right and below, as one step; the copies are selected. */
export function duplicateLabels(ids: readonly number[]): void {
  if (ids.length === 1) return duplicateLabel(ids[0]);
  const sources = ids.map((id) => findLabel(id)).filter((lb): lb is Label => lb !== undefined);
  if (sources.length === 0) return;
  addCopies(copiesOf(sources, 20));
  setInfo(sources.length + " etiquetas duplicadas");
}
