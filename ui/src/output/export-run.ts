// The export program: sends the run's sheet layouts to the host's output engine, which paints them
// and writes the file beside the chosen target, renaming it into place only once it is whole.
import { invokeHost } from "../projects/host.ts";
import {
  JPEG_QUALITY,
  targetKind,
  zipEntryName,
  zipSafeName,
  type ExportRun,
} from "./export-rules.ts";
import { startDesignRun } from "./sheet-feed.ts";

export { drawLabelOnCanvas, renderSheetToCanvas } from "./raster.ts";
export { warmUpSheets as warmUpExport, SHEETS_PER_BATCH } from "./sheet-feed.ts";

/** How a run reports its progress and learns that the user cancelled it. */
export interface ExportView {
  /** `done` of the run's sheets are written. */
  written(done: number): void;
  /** Every sheet is written; the host is closing the file. */
  finishing(): void;
  cancelled(): boolean;
}

/** The file a finished run wrote. */
export interface SavedFile {
  path: string;
  bytes: number;
}

function resultPath(value: unknown): SavedFile {
  const r = value as { path?: unknown; bytes?: unknown } | null;
  if (!r || typeof r.path !== "string")
    throw new Error("el programa no dijo dónde guardó el archivo");
  return { path: r.path, bytes: Number(r.bytes) || 0 };
}

/**
 * Writes the run's sheets into `target`, chosen beforehand. Resolves with the file written, or null
 * when the user cancelled (the host then drops what it had written). Any failure rejects, and no
 * file is left at the target.
 */
export async function performExport(
  run: ExportRun,
  target: string,
  view: ExportView,
): Promise<SavedFile | null> {
  const design = await startDesignRun(run.firstSheet, run.total, run.includeBg, run.dpi);
  try {
    const kind = targetKind(run);
    const job = {
      ...design.job,
      format: run.format,
      container: kind === "zip" ? "zip" : "file",
      zipFolder: zipSafeName(run.projectName),
      dpi: run.dpi,
      scale: design.scale,
      jpegQuality: JPEG_QUALITY,
    };
    if (view.cancelled()) return null;
    const started = (await invokeHost("output_start", { target, job: JSON.stringify(job) })) as {
      job?: unknown;
    } | null;
    if (!started || typeof started.job !== "string")
      throw new Error("el programa no empezó el archivo");
    const jobId = started.job;
    try {
      await design.sendSheets(
        {
          // The layouts go as they are, inside the call's own JSON: a batch stringified first
          // was escaped and copied once more, and read twice by the host.
          send: (batch) =>
            invokeHost("output_add_sheets", { job: jobId, sheets: batch }).then((r) =>
              view.written(Number((r as { written?: unknown } | null)?.written) || 0),
            ),
          stopped: () => view.cancelled(),
        },
        kind === "zip"
          ? (layout, k) => {
              layout.entryName = zipEntryName(
                run.projectName,
                run.firstSheet + k,
                run.format as "png" | "jpg",
              );
            }
          : undefined,
      );
      if (view.cancelled()) {
        await invokeHost("output_cancel", { job: jobId });
        return null;
      }
      view.finishing();
      return resultPath(await invokeHost("output_finish", { job: jobId }));
    } catch (error) {
      // The host drops the unfinished file; a job it already dropped only answers with an error.
      await invokeHost("output_cancel", { job: jobId }).catch(() => undefined);
      throw error;
    }
  } finally {
    design.release();
  }
}
