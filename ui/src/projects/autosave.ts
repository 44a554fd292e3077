// Autosave: writes the project record into the current project file shortly after each change, and
// keeps the backup copy of the record in the persistent store.
import { getProjectData } from "../document/project.ts";
import { serializeProjectRecord } from "../document/record.ts";
import { doc, DEFAULT_PROJECT_NAME, findLabel } from "../document/state.ts";
import { isEdit, subscribe, type DocChange } from "../document/store.ts";
import { setBackupWarning, setSaveState } from "../shell/status.ts";
import {
  AUTOSAVE_DELAY_MS,
  autosavedText,
  backupLostText,
  BACKUP_STORE_MAX_CHARS,
  BACKUP_WRITING_KEY,
} from "./cloud-rules.ts";
import { keepBackupCopy, keepHeldCopy } from "./backup.ts";
import { invokeHost } from "./host.ts";
import { errorText, saveFailedText } from "./rules.ts";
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

/** Counts changes of the design, so a file write can tell whether it holds the latest one. */
let changeCount = 0;

/** The pending write of the backup copy, or null. */
let backupTimer: ReturnType<typeof setTimeout> | null = null;

/**
 * Requests an autosave of the design 1500 ms from now, replacing a pending one. A design without a
 * current file is not written to a file (the user saves it first), but its backup copy is kept all
 * the same, so that a crash never loses it: start-up offers it back.
 */
export function triggerAutoSave(): void {
  changeCount += 1;
  if (backupTimer !== null) clearTimeout(backupTimer);
  backupTimer = setTimeout(() => {
    backupTimer = null;
    writeBackupCopy();
  }, AUTOSAVE_DELAY_MS);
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
  const changes = changeCount;
  try {
    noteFileWriting(path);
    await invokeHost("project_save_file", { path, content });
    // The design may have left this file while the write was under way.
    if (doc.currentFilePath === path) markDesignSaved(written);
    // A change made during the write is not in the file: it stays unsaved until its own write.
    if (turn === writeTurn && doc.currentFilePath === path && !hasUnsavedChanges()) {
      setSaveState(autosavedText(new Date()), "cloud-saved");
    }
    noteFileHolds(content, changes);
    return true;
  } catch (error) {
    console.error("Autoguardado:", errorText(error));
    if (turn === writeTurn) setSaveState(saveFailedText(error), "cloud-error", errorText(error));
    return false;
  }
}

/**
 * Writes the backup copy of the project record at once: in the persistent store, or, when it is
 * larger than the store takes, in the data folder through the host. A copy that cannot be kept
 * leaves the change standing and is said in the status bar (see backup.ts).
 */
export function writeBackupCopy(): void {
  let record: string;
  try {
    record = serializeProjectRecord(getProjectData());
  } catch (error) {
    // Too large to be made into one text at all (out of memory): no copy can hold it.
    console.warn("No se pudo preparar la copia de respaldo", error);
    setBackupWarning(backupLostText(), errorText(error));
    return;
  }
  lastBackupChars = record.length;
  keepBackupCopy(record, changeCount);
}

/**
 * Records past this many characters are written in a task of their own after the edit, so that the
 * edit's frame (a 100,000-line import, a large design) is not held up by serialising them.
 */
const BACKUP_INLINE_MAX_CHARS = 200_000;
let lastBackupChars = 0;
let backupQueued = false;
let backupTask: MessageChannel | null = null;

function writeBackupSoon(): void {
  if (backupQueued) return;
  backupQueued = true;
  if (!backupTask) {
    backupTask = new MessageChannel();
    backupTask.port1.onmessage = () => {
      backupQueued = false;
      writeBackupCopy();
    };
  }
  backupTask.port2.postMessage(null);
}

/** Whether an edit touched a text long enough to make the record large. */
function touchesLongText(changes: readonly DocChange[]): boolean {
  return changes.some((c) => {
    if (c.type !== "label-changed" || c.key === null) return false;
    const value = findLabel(c.id)?.[c.key];
    return typeof value === "string" && value.length > BACKUP_INLINE_MAX_CHARS;
  });
}

/** The count of changes so far; a save takes it when it builds its content. */
export function changesSoFar(): number {
  return changeCount;
}

/**
 * A file now holds `content`, built when `changes` changes had been made. When nothing has changed
 * since, the backup copy becomes that same record, marked as held by a file: start-up then has
 * nothing to offer back.
 */
export function noteFileHolds(content: string, changes: number): void {
  if (changes !== changeCount) return;
  if (backupTimer !== null) clearTimeout(backupTimer);
  backupTimer = null;
  keepHeldCopy(content, changes);
}

/**
 * A write to `path` is about to start: should the run end before its answer, start-up reads that
 * file to learn whether it holds the backup copy's design.
 */
export function noteFileWriting(path: string): void {
  try {
    localStorage.setItem(BACKUP_WRITING_KEY, path);
  } catch {
    // Without the note, start-up may offer a design the file also holds: nothing is lost.
  }
}

/** Whether a save made a file current that lacks changes of the design. */
function savedFileLacksChanges(changes: readonly DocChange[]): boolean {
  return (
    changes.some((c) => c.type === "project" && c.saved === true) &&
    doc.currentFilePath !== null &&
    hasUnsavedChanges()
  );
}

// Every edit of the design, whatever made it (a panel, a key, a pointer, undo, an import), keeps the
// backup copy and schedules the autosave; loading a design is no edit.
subscribe((changes) => {
  if (!changes.some(isEdit)) {
    if (savedFileLacksChanges(changes)) triggerAutoSave();
    return;
  }
  // Counted first, so that the copy carries the count of the change it holds.
  triggerAutoSave();
  // A copy too large for the store goes to the data folder whole: it is written once a burst of
  // changes has settled (the backup timer above), not after each one.
  if (lastBackupChars > BACKUP_STORE_MAX_CHARS) return;
  if (backupQueued || lastBackupChars > BACKUP_INLINE_MAX_CHARS || touchesLongText(changes)) {
    writeBackupSoon();
  } else {
    writeBackupCopy();
  }
});
