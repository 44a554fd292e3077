// Export files (".numprj"): the project record offered as a download, and read back from a file
// chosen in the page's file picker.
import { setProjectIdentity } from "../document/changes.ts";
import { applyProjectData, getProjectData } from "../document/project.ts";
import { serializeProjectRecord } from "../document/record.ts";
import { doc } from "../document/state.ts";
import { changeDocument } from "../document/store.ts";
import { handOverDownload } from "../output/export-download.ts";
import { setStatusInfo } from "../shell/status.ts";
import { claimOpenTurn, isLatestOpen } from "./files.ts";
import { errorText, exportFileName, parseProjectText, recordName } from "./rules.ts";
import { markDesignSaved } from "./saved-state.ts";
import { letDesignGo } from "./unsaved.ts";

/**
 * Imports the export file chosen in `input` in place of the open design, once the design's unsaved
 * changes have been saved or let go. The current file stays current, and the import is an edit:
 * autosave writes the imported design into it; a file made current by saving on the question is
 * left with the design saved into it.
 */
export async function loadProject(input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  if (!file) return;
  // Cleared at once, so that choosing the same file again is a change and imports it again.
  input.value = "";
  // Asked once the file is chosen: the page's file picker opens only from the click itself.
  const fileBefore = doc.currentFilePath;
  if (!(await letDesignGo(`antes de importar «${file.name}»`))) return;
  // A file the answer saved the design into holds the work the user kept: never the import.
  const keepsFile = doc.currentFilePath === fileBefore;
  const turn = claimOpenTurn();
  try {
    const record = parseProjectText(await file.text());
    if (!isLatestOpen(turn)) return;
    changeDocument(() => {
      // Throws, leaving the open design as it was, when the record cannot be loaded.
      void applyProjectData(record, true);
      if (!keepsFile) setProjectIdentity(doc.currentProjectName, null);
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
  const content = serializeProjectRecord(getProjectData());
  const file = new Blob([content], { type: "application/json" });
  handOverDownload(file, exportFileName(doc.currentProjectName));
}
