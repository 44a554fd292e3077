// Ctrl+C, Ctrl+X and Ctrl+V of labels through the system clipboard as text. The copy and paste
// events of the page carry the text, so no permission is asked and a field keeps its own copying.
import { removeLabels } from "../document/changes.ts";
import type { Label } from "../document/label.ts";
import { MAX_LABELS } from "../document/record.ts";
import { doc, findLabel, selectedIds } from "../document/state.ts";
import { setInfo } from "./screen.ts";
import { clipboardText, labelsFromClipboard, PASTE_OFFSET_PX } from "./clipboard-rules.ts";
import { isEditingInPlace } from "./inplace.ts";
// In a field, copying and pasting are the field's own.
import { focusInField } from "./keys.ts";
import { copyName } from "./rules.ts";
import { addCopies, copiesOf } from "./tools.ts";
import { undoable } from "./undo.ts";

/** The text last copied or pasted here, and how many times it was pasted: each paste steps further. */
let lastText = "";
let pastes = 0;

function selectedLabels(): Label[] {
  return selectedIds()
    .map((id) => findLabel(id))
    .filter((lb): lb is Label => lb !== undefined);
}

function onCopy(e: ClipboardEvent, cut: boolean): void {
  if (focusInField() || isEditingInPlace() || !e.clipboardData) return;
  const labels = selectedLabels();
  if (labels.length === 0) return;
  e.preventDefault();
  const text = clipboardText(labels);
  e.clipboardData.setData("text/plain", text);
  lastText = text;
  // A cut's copies land where the labels were; a copy's first paste lands beside them.
  pastes = cut ? -1 : 0;
  const what = labels.length === 1 ? "Etiqueta" : labels.length + " etiquetas";
  if (cut) {
    undoable(() => removeLabels(labels.map((lb) => lb.id)));
    setInfo(what + " cortada" + (labels.length === 1 ? "" : "s"));
  } else {
    setInfo(what + " copiada" + (labels.length === 1 ? "" : "s"));
  }
}

/** Pastes the labels of a clipboard text as one undo step; returns whether the text held labels. */
export function pasteLabelsText(text: string): boolean {
  const labels = labelsFromClipboard(text);
  if (!labels) return false;
  if (labels.length === 0) return true;
  if (doc.labels.length + labels.length > MAX_LABELS) {
    setInfo(`No se pegaron las etiquetas: el diseño admite ${MAX_LABELS} como máximo`);
    return true;
  }
  if (text === lastText) pastes += 1;
  else {
    lastText = text;
    pastes = 1;
  }
  const names = new Set(doc.labels.map((lb) => String(lb.name ?? "")));
  const copies = copiesOf(labels, Math.max(0, pastes) * PASTE_OFFSET_PX);
  // A label pasted into a design that holds no label of its name keeps its name.
  copies.forEach((copy, i) => {
    const name = String(labels[i].name ?? "");
    if (!names.has(name)) copy.name = name;
    else copy.name = copyName(name);
  });
  undoable(() => addCopies(copies));
  setInfo(copies.length === 1 ? "Etiqueta pegada" : copies.length + " etiquetas pegadas");
  return true;
}

function onPaste(e: ClipboardEvent): void {
  if (focusInField() || isEditingInPlace() || !e.clipboardData) return;
  const text = e.clipboardData.getData("text/plain");
  if (pasteLabelsText(text)) e.preventDefault();
}

/** Listens to the page's copy, cut and paste events. */
export function installClipboard(): void {
  document.addEventListener("copy", (e) => onCopy(e, false));
  document.addEventListener("cut", (e) => onCopy(e, true));
  document.addEventListener("paste", onPaste);
}
