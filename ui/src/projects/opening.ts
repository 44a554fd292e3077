// Opening a project file in place of the open design: through the system's dialog or from the recent
// files list. The design's unsaved changes are asked about first.
import { setProjectIdentity, transact } from "../document/changes.ts";
import { applyProjectData } from "../document/project.ts";
import { DEFAULT_PROJECT_NAME } from "../document/state.ts";
import { setSaveState, setStatusInfo } from "../shell/status.ts";
import { quotedName } from "./cloud-rules.ts";
import { claimOpenTurn, isLatestOpen } from "./files.ts";
import { invokeHost } from "../bridge/host.ts";
import { largeFileSize, OpenSuperseded, readLargeProject } from "./record-reader.ts";
import { recentFilesPush, recentFilesRemove } from "./recent.ts";
import { errorText, parseProjectText, projectNameFromPath, recordName } from "./rules.ts";
import { markDesignSaved } from "./saved-state.ts";
import { letDesignGo } from "./unsaved.ts";

/** What the question says of opening: the design goes when another project is opened. */
export const BEFORE_OPENING = "antes de abrir otro proyecto";

/** Puts a file's record in place of the open design and makes the file current. */
function openRecord(record: unknown, path: string, name: string, verb: string): void {
  transact(() => {
    // Throws, leaving the open design as it was, when the record cannot be loaded.
    void applyProjectData(record);
    // The projects dialog closes on a file opened in place of the design.
    setProjectIdentity(name, path, true);
  });
  markDesignSaved();
  recentFilesPush(path, name);
  setSaveState("💾 " + quotedName(name) + " " + verb, "cloud-saved");
  setStatusInfo("Proyecto: " + name);
}

/**
 * One open dialog at a time: the system's dialog holds the main window once it is up, but a second
 * click before it comes up would ask the host for another.
 */
let openDialogShown = false;

/**
 * Asks for a project file in the system's open dialog and opens it in place of the design, once the
 * design's unsaved changes have been saved or let go.
 */
export async function desktopOpenFileDialog(): Promise<void> {
  if (openDialogShown) return;
  openDialogShown = true;
  try {
    let result: unknown;
    try {
      if (!(await letDesignGo(BEFORE_OPENING))) return;
      result = await invokeHost("project_open_dialog", {});
    } finally {
      openDialogShown = false;
    }
    if (result === null || result === undefined) return;
    const { path, content } = result as { path?: unknown; content?: unknown };
    const size = largeFileSize(result);
    if (typeof path !== "string" || (typeof content !== "string" && size === null)) {
      throw "respuesta del programa no válida";
    }
    // The user chose this file last: it wins over any load still under way.
    const turn = claimOpenTurn();
    const record =
      typeof content === "string"
        ? parseProjectText(content)
        : await readLargeProject(path, size!, () => isLatestOpen(turn));
    openRecord(record, path, recordName(record) || projectNameFromPath(path), "abierto");
  } catch (error) {
    if (error instanceof OpenSuperseded) return;
    alert("Error al abrir archivo: " + errorText(error));
  }
}

/**
 * Loads the file of a recent entry in place of the design, once its unsaved changes have been saved
 * or let go; a file that cannot be loaded leaves the list.
 */
export async function loadDesktopFile(filePath: string, name: string): Promise<void> {
  if (!(await letDesignGo(BEFORE_OPENING))) return;
  const turn = claimOpenTurn();
  try {
    const content = await invokeHost("project_open_file", { path: filePath });
    const size = largeFileSize(content);
    if (typeof content !== "string" && size === null) throw "respuesta del programa no válida";
    const record =
      typeof content === "string"
        ? parseProjectText(content)
        : await readLargeProject(filePath, size!, () => isLatestOpen(turn));
    if (!isLatestOpen(turn)) return;
    openRecord(record, filePath, recordName(record) || name || DEFAULT_PROJECT_NAME, "cargado");
  } catch (error) {
    if (error instanceof OpenSuperseded) return;
    alert("Error al cargar el archivo: " + errorText(error));
    recentFilesRemove(filePath);
  }
}
