// Writes the unattended run through the export dialog's own run: same values, same file.
import { doc } from "../document/state.ts";
import {
  NO_LABELS_ALERT,
  failureText,
  rangeAccepted,
  rangeAlert,
  readExportRun,
} from "../output/export-rules.ts";
import { performExport } from "../output/export-run.ts";
import { UnattendedError, type UnattendedJob } from "./rules.ts";

/** The engine's words for a file it cannot write (a missing folder, no permission, a full disk). */
const WRITE_FAILURE = /^No se pudo escribir /;

/** Exports sheets firstSheet to lastSheet of the open document into the job's target. */
export async function writeUnattendedRun(
  job: UnattendedJob,
  range: { firstSheet: number; lastSheet: number },
  announce: (total: number) => Promise<unknown>,
): Promise<void> {
  // The dialog does not even open on a design without labels.
  if (doc.labels.length === 0) throw new UnattendedError("failed", NO_LABELS_ALERT);
  // The dialog's own reading of its fields, so a run means the same thing from either side.
  const run = readExportRun({
    format: job.format,
    from: String(range.firstSheet),
    to: String(range.lastSheet),
    bg: String(job.includeBackground),
    scale: String(job.dpi),
    projectName: doc.currentProjectName,
  });
  if (!rangeAccepted(run)) throw new UnattendedError("range", rangeAlert(run));
  await announce(run.total);
  try {
    await performExport(run, job.target, {
      written: () => undefined, // the host counts the sheets its engine writes
      finishing: () => undefined,
      cancelled: () => false, // a signal ends the whole program; the engine drops the file
    });
  } catch (error) {
    const text = failureText(error);
    if (WRITE_FAILURE.test(text)) throw new UnattendedError("output", text);
    throw error;
  }
}
