// Closing the main window: the host asks the page first. A pending autosave is written; changes that
// no file or cloud project holds yet are offered for saving before the window goes.
import { doc } from "../document/state.ts";
import { askChoice } from "../shell/ask.ts";
import { flushAutoSave, writeAutoSave } from "./autosave.ts";
import { saveProjectLocal } from "./files.ts";
import { hasUnsavedChanges } from "./saved-state.ts";

type CloseAnswer = "save" | "discard" | "cancel";

export function closeQuestion(name: string): string {
  return "¿Guardar los cambios de «" + name + "» antes de cerrar?\nSi no los guardás, se pierden.";
}

/** Resolves true when the window may close now, false to keep it open. */
export async function velumoCloseRequested(): Promise<boolean> {
  if (doc.currentFilePath !== null) {
    // The design has a file: autosave's promise is kept by writing now what it would write later.
    const written = (await flushAutoSave()) && (!hasUnsavedChanges() || (await writeAutoSave()));
    if (written && !hasUnsavedChanges()) return true;
  } else if (!hasUnsavedChanges()) {
    return true;
  }
  const answer = await askChoice<CloseAnswer>(
    closeQuestion(doc.currentProjectName),
    [
      { label: "Cancelar", value: "cancel" },
      { label: "No guardar", value: "discard" },
      { label: "Guardar", value: "save", primary: true },
    ],
    "cancel",
  );
  if (answer === "discard") return true;
  if (answer === "cancel") return false;
  await saveProjectLocal();
  // A save dialog closed without a file, or a failed write, keeps the window open with the work.
  return !hasUnsavedChanges();
}
