// Editing a fixed text directly on the page after a double click, until the text loses the focus.
import { setLabelField } from "../document/changes.ts";
import { editedText } from "./rules.ts";
import { beginUndoStep } from "./undo.ts";

/** The label element whose text is being edited, or null. */
let editingEl: HTMLElement | null = null;

/** Whether a fixed text is being edited in place (in `el`, when given). */
export function isEditingInPlace(el?: HTMLElement): boolean {
  // A label element replaced while edited (a loaded project) may go without a blur: it ends there.
  if (editingEl && !editingEl.isConnected) editingEl = null;
  return editingEl !== null && (el === undefined || editingEl === el);
}

/** The part of a fixed-text element that holds its text (the element itself if it has no such part). */
function textPart(el: HTMLElement): HTMLElement {
  return el.querySelector<HTMLElement>(".static-text") ?? el;
}

function placeCaretAtStart(part: HTMLElement): void {
  const range = document.createRange();
  range.setStart(part, 0);
  range.collapse(true);
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}

/** Starts editing the text of a fixed-text label element in place; the caret goes to the very start. */
export function startInPlaceEditing(el: HTMLElement, id: number): void {
  if (editingEl === el) return;
  const part = textPart(el);
  editingEl = el;
  const step = beginUndoStep();
  el.classList.add("editing");
  part.contentEditable = "true";
  part.spellcheck = false;

  const finish = () => {
    part.removeEventListener("blur", finish);
    // Read while the text still shows: the text of a part that is not shown has no line breaks.
    const text = editedText(part.innerText);
    part.contentEditable = "false";
    el.classList.remove("editing");
    if (editingEl === el) editingEl = null;
    // Announced like any edit: the panel shows the text, the label is drawn again, autosave writes.
    setLabelField(id, "staticText", text);
    step.finish();
  };
  part.addEventListener("blur", finish);
  part.focus();
  placeCaretAtStart(part);
}

/**
 * Keys while editing in place stay inside the text: Enter breaks the line at the caret (replacing any
 * selected text) instead of starting a paragraph, Escape ends the editing, the rest types as usual.
 */
export function handleInPlaceKey(e: KeyboardEvent): void {
  if (!editingEl) return;
  if (e.key === "Enter") {
    e.preventDefault();
    document.execCommand("insertLineBreak");
  } else if (e.key === "Escape") {
    e.preventDefault();
    textPart(editingEl).blur();
  }
}
