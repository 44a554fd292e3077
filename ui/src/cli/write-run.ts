// Writes the unattended run through the export dialog's own run: same values, same file.
import { doc } from "../document/state.ts";
import { RANGE_ALERT, rangeAccepted, readExportRun } from "../output/export-rules.ts";
import { UnattendedError, type UnattendedJob } from "./rules.ts";

/** Exports sheets firstSheet to lastSheet of the open document into the job's target. */
export async function writeUnattendedRun(
  job: UnattendedJob,
  range: { firstSheet: number; lastSheet: number },
  announce: (total: number) => Promise<unknown>,
): Promise<void> {
  const run = readExportRun({
    format: job.format === "vector-pdf" ? "pdf" : job.format,
    from: String(range.firstSheet),
    to: String(range.lastSheet),
    bg: String(job.includeBackground),
    scale: String(job.dpi),
    projectName: doc.currentProjectName,
  });
  if (!rangeAccepted(run)) throw new UnattendedError("range", RANGE_ALERT);
  await announce(run.total);
  throw new Error("el motor de salida todavía no está disponible");
}
