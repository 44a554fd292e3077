// Adding, deleting and duplicating labels: each action is checkpointed before it and autosaved after it.
import { createLabel, type Label } from "../document/label.ts";
import { doc, findLabel, nextLabelId } from "../document/state.ts";
import { triggerAutoSave } from "../projects/autosave.ts";
import { renderLabels, updateLabelEl } from "../surface/surface.ts";
import { renderLabelList } from "./label-list.ts";
import { renderProps } from "./props.ts";
import { copyName } from "./rules.ts";
import { setEmptyStateVisible, setInfo, setSelectionText } from "./screen.ts";
import { selectLabel } from "./selection.ts";
import { snapshotForUndo } from "./undo.ts";

/** Appends a new label of `type` with its defaults, selects it and redraws the page. */
export function addLabel(type: string): void {
  snapshotForUndo();
  const lb = createLabel(type, nextLabelId());
  doc.labels.push(lb);
  setEmptyStateVisible(false);
  renderLabelList();
  selectLabel(lb.id);
  renderLabels();
  triggerAutoSave();
}

/** Adds an image label; it shows its placeholder frame until a picture is loaded into it. */
export function addImageLabel(): void {
  addLabel("image");
}

/** Removes the label with `id` and its element; the empty-state notice stays hidden. */
export function deleteLabel(id: number): void {
  snapshotForUndo();
  doc.labels = doc.labels.filter((lb) => lb.id !== id);
  document.getElementById("lbl-" + id)?.remove();
  if (doc.selectedId === id) {
    doc.selectedId = null;
    renderProps();
    setSelectionText("Sin selección");
  }
  renderLabelList();
  triggerAutoSave();
}

/** Adds a copy of the label with `id` (every field, stored extras included), 20 px right and below. */
export function duplicateLabel(id: number): void {
  const source = findLabel(id);
  if (!source) return;
  snapshotForUndo();
  const copy = JSON.parse(JSON.stringify(source)) as Label;
  copy.id = nextLabelId();
  copy.name = copyName(source.name);
  copy.x = (Number(source.x) || 0) + 20;
  copy.y = (Number(source.y) || 0) + 20;
  doc.labels.push(copy);
  renderLabelList();
  selectLabel(copy.id);
  updateLabelEl(copy.id);
  setInfo("Etiqueta duplicada: " + copy.name);
  triggerAutoSave();
}
