// Undo and redo of the document's labels through checkpoints taken around each editing action.
import { backgroundChanged, historyChanged, replaceLabels } from "../document/changes.ts";
import { doc, coverLabelIds } from "../document/state.ts";
import { announce, changeDocument } from "../document/store.ts";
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
  snapshotRepeat,
  snapshotText,
  stepBack,
  stepForward,
  undoneStatus,
} from "./history.ts";
import { setInfo } from "./screen.ts";

export { UNDO_MAX } from "./history.ts";

function currentSnapshot(): string {
  return snapshotText(doc.labels, doc.canvasW, doc.canvasH, backgroundKey(), doc.repeat);
}

/** Puts back the repeat a checkpoint holds (none for a page that did not repeat). */
function restoreSnapshotRepeat(text: string): void {
  const repeat = snapshotRepeat(text);
  if (JSON.stringify(repeat) === JSON.stringify(doc.repeat)) return;
  doc.repeat = repeat;
  announce({ type: "repeat" });
}

/** Brings back the background a checkpoint names, and lets go of those no checkpoint names. */
function restoreSnapshotBackground(text: string): void {
  const { canvasW, canvasH, background } = snapshotPage(text);
  if (background > 0 && restoreBackground(background, canvasW, canvasH)) backgroundChanged();
  dropUnheldBackgrounds();
}

function dropUnheldBackgrounds(): void {
  dropUnusedBackgrounds([...doc.undoStack, ...doc.redoStack].map(snapshotBackground));
}

/** Brings "↩ Deshacer" and "↪ Rehacer" in line with the two stacks. */
export function updateUndoButtons(): void {
  historyChanged();
}

/** Takes a checkpoint of the labels and page size, unless it equals the newest one. */
export function snapshotForUndo(): void {
  if (pushCheckpoint(doc, currentSnapshot())) {
    dropUnheldBackgrounds();
    historyChanged();
  }
}

/** Forgets both histories, as loading a project or starting a new one does. */
export function clearUndoHistory(): void {
  doc.undoStack.length = 0;
  doc.redoStack.length = 0;
  historyChanged();
}

/** Returns the labels to the newest checkpoint; the current state can be redone. */
export function undo(): void {
  const text = stepBack(doc, currentSnapshot());
  if (text === null) return;
  const restored = snapshotLabels(text);
  // Ids stay reserved once handed out, so a redone label never shares an id with a newer one.
  coverLabelIds(restored);
  changeDocument(() => {
    // The selected label stays selected when the checkpoint holds it.
    if (!restored.some((lb) => lb.id === doc.selectedId)) doc.selectedId = null;
    restoreSnapshotBackground(text);
    restoreSnapshotRepeat(text);
    replaceLabels(restored, "undo");
    historyChanged();
  });
  setInfo(undoneStatus(doc.undoStack.length));
}

/** Re-applies the newest undone state; the selection is cleared. */
export function redo(): void {
  const text = stepForward(doc, currentSnapshot());
  if (text === null) return;
  changeDocument(() => {
    doc.selectedId = null;
    restoreSnapshotBackground(text);
    restoreSnapshotRepeat(text);
    replaceLabels(snapshotLabels(text), "redo");
    historyChanged();
  });
  setInfo(redoneStatus(doc.redoStack.length));
}
