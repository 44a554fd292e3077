// Autosave: writes the project record into the current project file shortly after each change, and
// keeps the backup copy of the record in the persistent store.
import { getProjectData } from "../document/project.ts";
import { serializeProjectRecord } from "../document/record.ts";
import { doc, DEFAULT_PROJECT_NAME } from "../document/state.ts";
import { isEdit, subscribe } from "../document/store.ts";
import { setSaveState } from "../shell/status.ts";
import { AUTOSAVE_DELAY_MS, autosavedText, BACKUP_KEY } from "./cloud-rules.ts";
import { invokeHost } from "./host.ts";
import { errorText } from "./rules.ts";
import { designFingerprint, hasUnsavedChanges, markDesignSaved } from "./saved-state.ts";

/** The save field while the file lacks a change: "guardado" is shown only once it holds it. */
export const UNSAVED_TEXT = "● cambios sin guardar";

/** The one pending autosave, or null. */
let cloudSaveTimer: ReturnType<typeof setTimeout> | null = null;

/**
 * Counts autosave writes. Writes may overlap when one takes longer than the delay; only the newest
 * reports its outcome, so a late success never hides the failure of a newer write.
 */
let writeTurn = 0;

/**
 * Requests an autosave of the design 1500 ms from now, replacing a pending one. A design without a
 * current file is never autosaved: it is saved to a file first.
 */
export function triggerAutoSave(): void {
  if (doc.currentFilePath === null) return;
  if (hasUnsavedChanges()) setSaveState(UNSAVED_TEXT, null);
  if (cloudSaveTimer !== null) clearTimeout(cloudSaveTimer);
  cloudSaveTimer = setTimeout(() => {
    cloudSaveTimer = null;
    void writeAutoSave();
  }, AUTOSAVE_DELAY_MS);
}

/** Drops a pending autosave, if any. */
export function cancelAutoSave(): void {
  if (cloudSaveTimer !== null) clearTimeout(cloudSaveTimer);
  cloudSaveTimer = null;
}

/**
 * Writes a pending autosave at once (the window is closing, or the design leaves its file).
 * Resolves with whether the file holds the design now; true when nothing was pending.
 */
export async function flushAutoSave(): Promise<boolean> {
  if (cloudSaveTimer === null) return true;
  cancelAutoSave();
  return writeAutoSave();
}

/** Whether an autosave is waiting for its delay to pass. */
export function autoSavePending(): boolean {
  return cloudSaveTimer !== null;
}

/**
 * Writes the design as it is now into the file current now: a file that stopped being current
 * while the autosave waited (a new project, a save-as, a sign-out) is left as it was.
 */
export async function writeAutoSave(): Promise<boolean> {
  const path = doc.currentFilePath;
  if (path === null) return false;
  const name = doc.currentProjectName || DEFAULT_PROJECT_NAME;
  const written = designFingerprint();
  const content = serializeProjectRecord({ ...getProjectData(), name });
  const turn = ++writeTurn;
  try {
    await invokeHost("project_save_file", { path, content });
    // The design may have left this file while the write was under way.
    if (doc.currentFilePath === path) markDesignSaved(written);
    // A change made during the write is not in the file: it stays unsaved until its own write.
    if (turn === writeTurn && doc.currentFilePath === path && !hasUnsavedChanges()) {
      setSaveState(autosavedText(new Date()), "cloud-saved");
    }
    return true;
  } catch (error) {
    console.error("Autoguardado:", errorText(error));
    if (turn === writeTurn) setSaveState("⚠ error al guardar", "cloud-error");
    return false;
  }
}

/**
 * Writes the backup copy of the project record at once. A store that refuses it (a design beyond
 * its quota) leaves the change standing and says nothing: the copy is only a start-up fall-back.
 * The older copy is dropped then, so that start-up never restores a design older than the last change.
 */
export function writeBackupCopy(): void {
  try {
    localStorage.setItem(BACKUP_KEY, serializeProjectRecord(getProjectData()));
  } catch (error) {
    console.warn("No se pudo guardar la copia de respaldo", error);
    try {
      localStorage.removeItem(BACKUP_KEY);
    } catch {
      // A store that cannot be used at all holds no copy to drop.
    }
  }
}

// Every edit of the design, whatever made it (a panel, a key, a pointer, undo, an import), keeps the
// backup copy and schedules the autosave; loading a design is no edit.
subscribe((changes) => {
  if (!changes.some(isEdit)) return;
  writeBackupCopy();
  triggerAutoSave();
});
