// Project files on the user's disk: saving the open design, opening a file through the system's
// dialog and loading an entry of the recent files list, all through the host's file commands.
import { setProjectIdentity, setSavedFile } from "../document/changes.ts";
import { applyProjectData, getProjectData } from "../document/project.ts";
import { serializeProjectRecord } from "../document/record.ts";
import { doc, DEFAULT_PROJECT_NAME } from "../document/state.ts";
import { askText } from "../shell/ask.ts";
import { setSaveState, setStatusInfo } from "../shell/status.ts";
import { changesSoFar, noteFileHolds, noteFileWriting } from "./autosave.ts";
import { invokeHost } from "./host.ts";
import { recentFilesPush, recentFilesRemove } from "./recent.ts";
import {
  errorText,
  parseProjectText,
  projectNameFromPath,
  recordName,
  saveFailedText,
} from "./rules.ts";
import { designFingerprint, hasUnsavedChanges, markDesignSaved } from "./saved-state.ts";

const quoted = (name: string) => `"${name}"`;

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

/** The name to save under, asking for one when the design has none; null when the user declines. */
async function nameForSave(): Promise<string | null> {
  const name = nameFieldText() || doc.currentProjectName.trim();
  if (name !== "" && name !== DEFAULT_PROJECT_NAME) return name;
  const answer = await askText(NAME_QUESTION);
  if (answer === null || answer.trim() === "") return null;
  return answer.trim();
}

async function saveOnce(): Promise<void> {
  const name = await nameForSave();
  if (name === null) return;
  setProjectIdentity(name);

  const written = designFingerprint();
  const content = serializeProjectRecord({ ...getProjectData(), name });
  const changes = changesSoFar();
  let path: string;
  try {
    if (doc.currentFilePath === null) {
      const turn = openTurn;
      const chosen = await invokeHost("project_save_dialog", { defaultName: name, content });
      if (chosen === null || chosen === undefined) return;
      if (typeof chosen !== "string" || chosen === "") throw "ruta de archivo no válida";
      path = chosen;
      // A file opened while the save dialog was up is the open design's file now: keep it.
      if (turn === openTurn && doc.currentFilePath === null) doc.currentFilePath = path;
    } else {
      path = doc.currentFilePath;
      noteFileWriting(path);
      await invokeHost("project_save_file", { path, content });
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
  if (!hasUnsavedChanges()) setSaveState("💾 " + quoted(name) + " guardado", "cloud-saved");
}

/**
 * Writes the design into a new file chosen in the system's save dialog, leaving the current file
 * and the design's tie to it as they are.
 */
export async function saveProjectCopy(): Promise<void> {
  const name = doc.currentProjectName.trim() || DEFAULT_PROJECT_NAME;
  const content = serializeProjectRecord({ ...getProjectData(), name });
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

/** Puts a file's record in place of the open design and makes the file current. */
function openRecord(record: unknown, path: string, name: string, verb: string): void {
  // Throws, leaving the open design as it was, when the record cannot be loaded.
  void applyProjectData(record);
  // The projects dialog closes on a file opened in place of the design.
  setProjectIdentity(name, path, true);
  markDesignSaved();
  recentFilesPush(path, name);
  setSaveState("💾 " + quoted(name) + " " + verb, "cloud-saved");
  setStatusInfo("Proyecto: " + name);
}

/**
 * One open dialog at a time: the system's dialog holds the main window once it is up, but a second
 * click before it comes up would ask the host for another.
 */
let openDialogShown = false;

/** Asks for a project file in the system's open dialog and opens it in place of the design. */
export async function desktopOpenFileDialog(): Promise<void> {
  if (openDialogShown) return;
  openDialogShown = true;
  try {
    const result = await invokeHost("project_open_dialog").finally(() => {
      openDialogShown = false;
    });
    if (result === null || result === undefined) return;
    const { path, content } = result as { path?: unknown; content?: unknown };
    if (typeof path !== "string" || typeof content !== "string") {
      throw "respuesta del programa no válida";
    }
    // The user chose this file last: it wins over any load still under way.
    claimOpenTurn();
    const record = parseProjectText(content);
    openRecord(record, path, recordName(record) || projectNameFromPath(path), "abierto");
  } catch (error) {
    alert("Error al abrir archivo: " + errorText(error));
  }
}

/** Loads the file of a recent entry; a file that cannot be loaded leaves the list. */
export async function loadDesktopFile(filePath: string, name: string): Promise<void> {
  const turn = claimOpenTurn();
  try {
    const content = await invokeHost("project_open_file", { path: filePath });
    if (typeof content !== "string") throw "respuesta del programa no válida";
    const record = parseProjectText(content);
    if (!isLatestOpen(turn)) return;
    openRecord(record, filePath, recordName(record) || name || DEFAULT_PROJECT_NAME, "cargado");
  } catch (error) {
    alert("Error al cargar el archivo: " + errorText(error));
    recentFilesRemove(filePath);
  }
}
