// The designer's editing keys: undo, redo, duplicate, delete and arrow-key moves of the selected label.
import { labelChanged, selectLabelIds } from "../document/changes.ts";
import { doc, findLabel, selectedIds } from "../document/state.ts";
import { changeDocument } from "../document/store.ts";
import { handleInPlaceKey, isEditingInPlace } from "./inplace.ts";
import { isArrowKey, keyCommand, NUDGE_CHECKPOINT_MS, type KeyCommand } from "./key-rules.ts";
import { deleteLabels, duplicateLabels } from "./tools.ts";
import { continueBurst, endBurstAfter, redo, undo } from "./undo.ts";

/** Whether the keyboard focus is in an input field, a text area or a list. */
export function focusInField(): boolean {
  const el = document.activeElement;
  if (!el) return false;
  if (el instanceof HTMLElement && el.isContentEditable) return true;
  return (
    el instanceof HTMLInputElement ||
    el instanceof HTMLTextAreaElement ||
    el instanceof HTMLSelectElement
  );
}

function run(command: KeyCommand): void {
  switch (command.kind) {
    case "undo":
      return undo();
    case "redo":
      return redo();
    case "duplicate":
      return duplicateLabels(selectedIds());
    case "delete":
      return deleteLabels(selectedIds());
    case "selectAll":
      // Every label, never the text of the window (which the key's own effect would select).
      return selectLabelIds(doc.labels.map((lb) => lb.id));
    case "nudge": {
      const moved = selectedIds()
        .map((id) => findLabel(id))
        .filter((lb) => lb !== undefined);
      if (moved.length === 0) return;
      continueBurst("nudge");
      // Announced like any edit: the labels and the panel redraw, and autosave writes the move.
      changeDocument(() => {
        for (const lb of moved) {
          lb.x = (Number(lb.x) || 0) + command.dx;
          lb.y = (Number(lb.y) || 0) + command.dy;
          labelChanged(lb.id, "x");
          labelChanged(lb.id, "y");
        }
      });
    }
  }
}

function onKeyDown(e: KeyboardEvent): void {
  if (isEditingInPlace()) {
    handleInPlaceKey(e);
    // No application shortcut acts while a fixed text is edited in place; the text takes every key.
    e.stopImmediatePropagation();
    return;
  }
  const command = keyCommand(e, { inField: focusInField(), hasSelection: doc.selectedId !== null });
  if (!command) return;
  // Suppresses the fields' own undo, the scrolling of arrow keys and the web view's Ctrl+D.
  e.preventDefault();
  run(command);
}

function onKeyUp(e: KeyboardEvent): void {
  if (!isArrowKey(e.key) || isEditingInPlace()) return;
  // Arrow presses close together are one move: one undo takes the whole run back.
  endBurstAfter(NUDGE_CHECKPOINT_MS);
}

/**
 * Listens at the window in the capture phase, so the keys act wherever the focus is. Installed before
 * the zoom keys, so that editing a fixed text in place can keep those from acting as well.
 */
export function installEditingKeys(): void {
  window.addEventListener("keydown", onKeyDown, { capture: true });
  window.addEventListener("keyup", onKeyUp, { capture: true });
}
