// A run of the open design's sheets for the host, as print takes it: the design, its pictures and
// its layouts made exactly as an export makes them, and fed through the same path.
import { designNow, pageHost, runPictures, warmUpExport, warmUpSettled } from "./export-run.ts";
import { pageJob, type BackgroundSpec, type PageJob } from "./job.ts";
import { drawScale } from "./raster-rules.ts";
import { newRasterRun, releaseRasterRun } from "./raster.ts";
import { feedSheets, type SheetSink } from "./sheet-run.ts";
import type { SheetLayout } from "./sheet-layout.ts";

export type { SheetSink } from "./sheet-run.ts";
export { warmUpExport as warmUpSheets };

/** What a run of the open design sends: the job's page and pictures, then its sheets. */
export interface DesignRun {
  /** The job as the host's engine reads it, every field but the format's own. */
  job: PageJob;
  background: BackgroundSpec;
  /** Lays out the sheets and sends them in order; `name` may give a sheet its entry name. */
  sendSheets(sink: SheetSink, name?: (layout: SheetLayout, k: number) => void): Promise<void>;
  /** Drops what the run holds; call once whatever happened. */
  release(): void;
}

/**
 * Prepares a run of `count` sheets from sheet number `firstSheet` of the design as it stands now,
 * with or without its background. Waits for a warm-up under way.
 */
export async function startDesignRun(
  firstSheet: number,
  count: number,
  includeBg: boolean,
  dpi: number,
): Promise<DesignRun & { scale: number }> {
  await warmUpSettled();
  const design = designNow();
  const raster = newRasterRun();
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    releaseRasterRun(raster);
  };
  try {
    const pictures = await runPictures(design.labels, includeBg, raster);
    const background = pictures.background;
    const job = pageJob(design, pictures, count);
    const scale = drawScale(
      dpi,
      design.pageWidthPx,
      background !== null,
      pictures.backgroundWidthPx,
    );
    const sendSheets = (sink: SheetSink, name?: (layout: SheetLayout, k: number) => void) =>
      feedSheets(design, pictures, firstSheet - 1, count, pageHost, sink, name);
    return { job, background, scale, sendSheets, release };
  } catch (error) {
    release();
    throw error;
  }
}
