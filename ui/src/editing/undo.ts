// Undo and redo of the document's labels through checkpoints taken around each editing action.
import type { Label } from "../document/label.ts";
import { doc, coverLabelIds } from "../document/state.ts";
import { renderLabels } from "../surface/surface.ts";
import {
  backgroundKey,
  dropUnusedBackgrounds,
  restoreBackground,
} from "./background-checkpoints.ts";
import {
  pushCheckpoint,
  redoneStatus,
  snapshotBackground,
  snapshotLabels,
  snapshotPage,
  snapshotText,
  stepBack,
  stepForward,
  undoneStatus,
} from "./history.ts";
import { renderLabelList } from "./label-list.ts";
import { discardPendingEdit, renderProps } from "./props.ts";
import { setEmptyStateVisible, setInfo, setSelectionText, setUndoButtons } from "./screen.ts";

export { UNDO_MAX } from "./history.ts";

const SIN_SELECCION = "Sin selección";

function currentSnapshot(): string {
  return snapshotText(doc.labels, doc.canvasW, doc.canvasH, backgroundKey());
}

/** Brings back the background a checkpoint names, and lets go of those no checkpoint names. */
function restoreSnapshotBackground(text: string): void {
  const { canvasW, canvasH, background } = snapshotPage(text);
  if (background > 0) restoreBackground(background, canvasW, canvasH);
  dropUnheldBackgrounds();
}

function dropUnheldBackgrounds(): void {
  dropUnusedBackgrounds([...doc.undoStack, ...doc.redoStack].map(snapshotBackground));
}

/** Brings "↩ Deshacer" and "↪ Rehacer" in line with the two stacks. */
export function updateUndoButtons(): void {
  setUndoButtons(doc.undoStack.length > 0, doc.redoStack.length > 0);
}

/** Takes a checkpoint of the labels and page size, unless it equals the newest one. */
export function snapshotForUndo(): void {
  if (pushCheckpoint(doc, currentSnapshot())) {
    dropUnheldBackgrounds();
    updateUndoButtons();
  }
}

/** Forgets both histories, as loading a project or starting a new one does. */
export function clearUndoHistory(): void {
  doc.undoStack.length = 0;
  doc.redoStack.length = 0;
  updateUndoButtons();
}

/** Puts restored labels in place and redraws every view of them. */
function restoreLabels(labels: Label[], keepSelection: boolean): void {
  discardPendingEdit();
  doc.labels = labels;
  const kept = keepSelection ? doc.labels.find((lb) => lb.id === doc.selectedId) : undefined;
  if (kept) {
    setSelectionText(String(kept.name ?? ""));
  } else {
    doc.selectedId = null;
    setSelectionText(SIN_SELECCION);
  }
  renderLabelList();
  renderProps();
  renderLabels();
  setEmptyStateVisible(doc.labels.length === 0);
}

/** Returns the labels to the newest checkpoint; the current state can be redone. */
export function undo(): void {
  const text = stepBack(doc, currentSnapshot());
  if (text === null) return;
  const restored = snapshotLabels(text);
  restoreSnapshotBackground(text);
  // Ids stay reserved once handed out, so a redone label never shares an id with a newer one.
  coverLabelIds(restored);
  restoreLabels(restored, true);
  updateUndoButtons();
  setInfo(undoneStatus(doc.undoStack.length));
}

/** Re-applies the newest undone state; the selection is cleared. */
export function redo(): void {
  const text = stepForward(doc, currentSnapshot());
  if (text === null) return;
  restoreSnapshotBackground(text);
  restoreLabels(snapshotLabels(text), false);
  updateUndoButtons();
  setInfo(redoneStatus(doc.redoStack.length));
}
