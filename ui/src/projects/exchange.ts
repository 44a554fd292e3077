// Export files (".numprj"): the project record offered as a download, and read back from a file
// chosen in the page's file picker.
import { applyProjectData } from "../document/project.ts";
import { projectRecordText } from "../document/record-text.ts";
import { doc } from "../document/state.ts";
import { transact } from "../document/changes.ts";
import { handOverDownload } from "../output/export-download.ts";
import { setStatusInfo } from "../shell/status.ts";
import { claimOpenTurn, isLatestOpen } from "./files.ts";
import { errorText, exportFileName, parseProjectText, recordName } from "./rules.ts";
import { markDesignSaved } from "./saved-state.ts";

/**
 * Imports the export file chosen in `input` in place of the open design. The current file stays
 * current, and the import is an edit: autosave writes the imported design into it.
 */
export async function loadProject(input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  if (!file) return;
  // Cleared at once, so that choosing the same file again is a change and imports it again.
  input.value = "";
  const turn = claimOpenTurn();
  try {
    const record = parseProjectText(await file.text());
    if (!isLatestOpen(turn)) return;
    transact(() => {
      // Throws, leaving the open design as it was, when the record cannot be loaded.
      void applyProjectData(record, true);
      // Without a current file the export file is what holds the design.
      if (doc.currentFilePath === null) markDesignSaved();
    });
    setStatusInfo("Importado: " + (recordName(record) || file.name));
  } catch (error) {
    alert("Error al cargar: " + errorText(error));
  }
}

/** Offers the open design as an export file named after the project. */
export function exportProject(): void {
  const content = projectRecordText(doc.currentProjectName);
  const file = new Blob([content], { type: "application/json" });
  handOverDownload(file, exportFileName(doc.currentProjectName));
}
