// Autosave: writes the project record into the current project file shortly after the last change,
// and keeps the backup copy of the record in the persistent store. However many changes a burst
// holds, the design is serialised once per write, at most once per autosave period, and the file and
// the backup copy take the same text.
import { isEdit, type ChangeRecord } from "../document/change-record.ts";
import { subscribe } from "../document/listeners.ts";
import { recordSource, type RecordSource } from "../document/record-text.ts";
import { doc, DEFAULT_PROJECT_NAME } from "../document/state.ts";
import { setBackupWarning, setSaveState } from "../shell/status.ts";
import {
  AUTOSAVE_DELAY_MS,
  autosavedText,
  backupLostText,
  BACKUP_WRITING_KEY,
} from "./cloud-rules.ts";
import { keepBackupCopy, keepHeldCopy } from "./backup.ts";
import { WRITE_PART_CHARS, writeProjectFile } from "./host.ts";
import { errorText, saveFailedText } from "./rules.ts";
import { designFingerprint, hasUnsavedChanges, markDesignSaved } from "./saved-state.ts";

/** The save field while the file lacks a change: "guardado" is shown only once it holds it. */
export const UNSAVED_TEXT = "● cambios sin guardar";

/** The one pending write (file and backup copy), or null. */
let autosaveTimer: ReturnType<typeof setTimeout> | null = null;
/** The current file lacks a change that the pending write is to bring it. */
let fileDue = false;
/** The backup copy lacks a change. */
let backupDue = false;

/**
 * Counts autosave writes. Writes may overlap when one takes longer than the delay; only the newest
 * reports its outcome, so a late success never hides the failure of a newer write.
 */
let writeTurn = 0;

/** Counts changes of the design, so a file write can tell whether it holds the latest one. */
let changeCount = 0;

/** The text the backup copy holds, as this run last wrote it (null when unknown). */
let backupText: string | null = null;

function startDelay(): void {
  if (autosaveTimer !== null) clearTimeout(autosaveTimer);
  autosaveTimer = setTimeout(writePending, AUTOSAVE_DELAY_MS);
}

/**
 * Requests an autosave of the design 1500 ms from now, replacing a pending one. A design without a
 * current file is not written to a file (the user saves it first), but its backup copy is kept all
 * the same, so that a crash never loses it: start-up offers it back.
 */
export function triggerAutoSave(): void {
  changeCount += 1;
  backupDue = true;
  if (doc.currentFilePath !== null) {
    fileDue = true;
    if (hasUnsavedChanges()) setSaveState(UNSAVED_TEXT, null);
  }
  startDelay();
}

function writePending(): void {
  autosaveTimer = null;
  if (fileDue && doc.currentFilePath !== null) {
    fileDue = false;
    void writeAutoSave();
  } else if (backupDue) {
    const content = recordOrWarning();
    if (content !== null) writeBackupCopy(content);
  }
}

/** Drops a pending write into the file, if any (the backup copy is still kept). */
export function cancelAutoSave(): void {
  fileDue = false;
  if (!backupDue && autosaveTimer !== null) {
    clearTimeout(autosaveTimer);
    autosaveTimer = null;
  }
}

/**
 * Writes a pending autosave at once (the window is closing, or the design leaves its file).
 * Resolves with whether the file holds the design now; true when nothing was pending.
 */
export async function flushAutoSave(): Promise<boolean> {
  if (!fileDue) return true;
  fileDue = false;
  return writeAutoSave();
}

/** Whether an autosave is waiting for its delay to pass. */
export function autoSavePending(): boolean {
  return fileDue && autosaveTimer !== null;
}

/**
 * Records longer than this, in characters, are written from their pieces and never joined into one
 * text: two parts of a write, about what the page joins in well under a tenth of a second.
 */
const JOINED_RECORD_MAX_CHARS = 2 * WRITE_PART_CHARS;

/**
 * The design's record as written now, under the project's name ("Sin título" when it has none):
 * its text, or for a design of many megabytes (photographs) its pieces, made as they are written.
 */
function currentText(): string | RecordSource {
  const name = doc.currentProjectName || DEFAULT_PROJECT_NAME;
  const source = recordSource(name);
  return source.size > JOINED_RECORD_MAX_CHARS ? source : [...source.pieces()].join("");
}

/**
 * Writes the design as it is now into the file current now: a file that stopped being current
 * while the autosave waited (a new project, a save-as, a sign-out) is left as it was. The backup
 * copy takes the same text first.
 */
export async function writeAutoSave(): Promise<boolean> {
  const path = doc.currentFilePath;
  if (path === null) return false;
  const written = designFingerprint();
  const content = recordOrWarning();
  if (content === null) return false;
  const turn = ++writeTurn;
  const changes = changeCount;
  writeBackupCopy(content);
  try {
    noteFileWriting(path);
    await writeProjectFile(path, typeof content === "string" ? content : content.pieces());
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
 * The design's record, or null when it cannot be made into one text at all (out of memory): no
 * copy can hold it then, and the status bar says so.
 */
function recordOrWarning(): string | RecordSource | null {
  try {
    return currentText();
  } catch (error) {
    console.warn("No se pudo preparar la copia de respaldo", error);
    setBackupWarning(backupLostText(), errorText(error));
    return null;
  }
}

/**
 * Keeps `content`, the design's record, as the backup copy: in the persistent store, or in the data
 * folder when the store cannot take it (see backup.ts).
 */
export function writeBackupCopy(content: string | RecordSource): void {
  backupDue = false;
  if (content === backupText) return;
  backupText = typeof content === "string" ? content : null;
  keepBackupCopy(content, changeCount);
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
export function noteFileHolds(content: string | RecordSource, changes: number): void {
  if (changes !== changeCount) return;
  backupDue = false;
  backupText = typeof content === "string" ? content : null;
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
function savedFileLacksChanges(record: ChangeRecord): boolean {
  return record.saved && doc.currentFilePath !== null && hasUnsavedChanges();
}

// Every edit of the design, whatever made it (a panel, a key, a pointer, undo, an import), keeps the
// backup copy and schedules the autosave; loading a design is no edit.
subscribe((record) => {
  if (isEdit(record) || savedFileLacksChanges(record)) triggerAutoSave();
});
