// Visibility of the main screen's notices and bars, shared by every subsystem that changes them.
import { placeEmptyState } from "./empty-state.ts";

/** Shows or hides the empty-state notice, over the page in the work area. */
export function setEmptyStateVisible(visible: boolean): void {
  const el = document.getElementById("empty-state");
  if (el) el.hidden = !visible;
  if (visible) placeEmptyState();
}

/** Shows or hides the PDF page bar under the toolbar. */
export function setPdfNavVisible(visible: boolean): void {
  const el = document.getElementById("pdf-nav");
  if (el) el.hidden = !visible;
}

/** Enables or disables the undo and redo buttons. */
export function setUndoButtons(undoEnabled: boolean, redoEnabled: boolean): void {
  const undo = document.getElementById("btn-undo") as HTMLButtonElement | null;
  const redo = document.getElementById("btn-redo") as HTMLButtonElement | null;
  if (undo) undo.disabled = !undoEnabled;
  if (redo) redo.disabled = !redoEnabled;
}
