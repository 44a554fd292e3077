// Adding, deleting and duplicating labels: each action is one undo step; the views and
// autosave follow what it announces.
import { appendLabels, removeLabel, selectLabelId } from "../document/changes.ts";
import { createLabel, type Label } from "../document/label.ts";
import { findLabel, nextLabelId } from "../document/state.ts";
import { changeDocument } from "../document/store.ts";
import { copyName } from "./rules.ts";
import { setInfo } from "./screen.ts";
import { undoable } from "./undo.ts";

/** Appends a new label of `type` with its defaults and selects it. */
export function addLabel(type: string): void {
  undoable(() => {
    const lb = createLabel(type, nextLabelId());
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
