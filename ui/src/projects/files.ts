// Project files on the user's disk: saving the open design through the host's file commands, and the
// turns of the opens that replace it.
import { setCurrentFile, setProjectIdentity, setSavedFile } from "../document/changes.ts";
import { projectRecordText } from "../document/record-text.ts";
import { doc, DEFAULT_PROJECT_NAME } from "../document/state.ts";
import { askText } from "../shell/ask.ts";
import { setSaveState, setStatusInfo } from "../shell/status.ts";
import { changesSoFar, noteFileHolds, noteFileWriting } from "./autosave.ts";
import { quotedName } from "./cloud-rules.ts";
import { invokeHost } from "../bridge/host.ts";
import { writeProjectFile } from "./host.ts";
import { recentFilesPush } from "./recent.ts";
import { errorText, projectNameFromPath, saveFailedText } from "./rules.ts";
import { designFingerprint, hasUnsavedChanges, markDesignSaved } from "./saved-state.ts";

/**
 * Counts opens, loads and imports. One that finishes after a later one has been asked for
 * belongs to an earlier choice of the user and is dropped, so a slow read never replaces a newer
 * design. A first save checks it too before it makes its file current.
 */
let openTurn = 0;

/** Starts an open, load or import; pass the number to isLatestOpen when its file has been read. */
export function claimOpenTurn(): number {
  return ++openTurn;
}

/** Whether no other open, load or import has been asked for since `turn`. */
export function isLatestOpen(turn: number): boolean {
  return turn === openTurn;
}

/** Saves run one after another, so two quick saves never show two save dialogs for one design. */
let saveQueue: Promise<void> = Promise.resolve();

function nameFieldText(): string {
  const input = document.getElementById("project-name-input") as HTMLInputElement | null;
  return input ? input.value.trim() : "";
}

export const NAME_QUESTION = "Ponele un nombre al proyecto antes de guardar:";

/** Whether the design still carries no name of its own. */
function unnamed(name: string): boolean {
  return name === "" || name === DEFAULT_PROJECT_NAME;
}

/**
 * The name to save under. A design without a name is asked for one only when no file dialog will
 * ask: a first save takes its name from the file chosen. Null when the user declines.
 */
async function nameForSave(): Promise<string | null> {
  const name = nameFieldText() || doc.currentProjectName.trim();
  if (!unnamed(name) || doc.currentFilePath === null) return name || DEFAULT_PROJECT_NAME;
  const answer = await askText(NAME_QUESTION);
  if (answer === null || answer.trim() === "") return null;
  return answer.trim();
}

async function saveOnce(): Promise<void> {
  let name = await nameForSave();
  if (name === null) return;
  setProjectIdentity(name);

  let written = designFingerprint();
  let content = projectRecordText(name);
  let changes = changesSoFar();
  let path: string;
  try {
    if (doc.currentFilePath === null) {
      const turn = openTurn;
      const chosen = await invokeHost("project_save_dialog", { defaultName: name, content });
      if (chosen === null || chosen === undefined) return;
      if (typeof chosen !== "string" || chosen === "") throw "ruta de archivo no válida";
      path = chosen;
      if (unnamed(name)) {
        // The file named the design: the name goes into the project and into the file.
        name = projectNameFromPath(path);
        setProjectIdentity(name);
        written = designFingerprint();
        content = projectRecordText(name);
        changes = changesSoFar();
        noteFileWriting(path);
        await writeProjectFile(path, content);
      }
      // A file opened while the save dialog was up is the open design's file now: keep it.
      if (turn === openTurn && doc.currentFilePath === null) setCurrentFile(path);
    } else {
      path = doc.currentFilePath;
      noteFileWriting(path);
      await writeProjectFile(path, content);
    }
  } catch (error) {
    console.error("Guardar proyecto:", errorText(error));
    setSaveState(saveFailedText(error), "cloud-error", errorText(error));
    return;
  }

  noteFileHolds(content, changes);
  recentFilesPush(path, name);
  setStatusInfo("Guardado: " + name);
  if (doc.currentFilePath !== path) return;
  markDesignSaved(written);
  // A change made while the save dialog was up (or the write was under way) is not in the file:
  // autosave, told of the saved file, writes it.
  setSavedFile(path);
  if (!hasUnsavedChanges()) setSaveState("💾 " + quotedName(name) + " guardado", "cloud-saved");
}

/**
 * Writes the design into a new file chosen in the system's save dialog, leaving the current file
 * and the design's tie to it as they are.
 */
export async function saveProjectCopy(): Promise<void> {
  const name = doc.currentProjectName.trim() || DEFAULT_PROJECT_NAME;
  const content = projectRecordText(name);
  try {
    const chosen = await invokeHost("project_save_dialog", {
      defaultName: name + " (copia)",
      content,
    });
    if (chosen === null || chosen === undefined) return;
    if (typeof chosen !== "string" || chosen === "") throw "ruta de archivo no válida";
    recentFilesPush(chosen, name);
    setStatusInfo("Copia guardada en " + chosen);
  } catch (error) {
    alert("Error al guardar la copia: " + errorText(error));
  }
}

/**
 * Saves the open design into its project file, asking for a name and, on the first save, for the
 * file. Resolves once the save has ended (written, declined or failed).
 */
export function saveProjectLocal(): Promise<void> {
  const run = saveQueue.then(saveOnce);
  saveQueue = run.catch((error) => console.error("Guardar proyecto:", error));
  return saveQueue;
}
