// The question asked before the open design goes, whether the window closes or another design takes
// its place: its changes are saved, let go, or kept on screen. Nothing is put aside without it.
import { doc } from "../document/state.ts";
import { askChoice } from "../shell/ask.ts";
import { flushAutoSave, writeAutoSave } from "./autosave.ts";
import { saveProjectLocal } from "./files.ts";
import { hasUnsavedChanges } from "./saved-state.ts";

type KeepAnswer = "save" | "discard" | "cancel";

/** What the question says: the design's name and what is about to happen to it. */
export function unsavedQuestion(name: string, before: string): string {
  return `¿Guardar los cambios de «${name}» ${before}?\nSi no los guardás, se pierden.`;
}

/**
 * Resolves true when the open design may go now: a file holds it (a pending autosave is written
 * first), there is nothing to lose, or the user let its changes go. Asks "Guardar", "No guardar",
 * "Cancelar" otherwise, `before` saying what is about to happen ("antes de cerrar"). False keeps
 * the design: the user cancelled, or the save did not happen (its dialog closed, its write failed).
 */
export async function letDesignGo(before: string): Promise<boolean> {
  if (doc.currentFilePath !== null) {
    // The design has a file: autosave's promise is kept by writing now what it would write later.
    const written = (await flushAutoSave()) && (!hasUnsavedChanges() || (await writeAutoSave()));
    if (written && !hasUnsavedChanges()) return true;
  } else if (!hasUnsavedChanges()) {
    return true;
  }
  const answer = await askChoice<KeepAnswer>(
    unsavedQuestion(doc.currentProjectName, before),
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
  return !hasUnsavedChanges();
}
