// The print program: the design's sheets laid out exactly as for an export and handed to the host,
// which shows the system's print dialog and paints each page with the export's vector painter, true
// to size, moved by the chosen printer's correction.
import { doc } from "../document/state.ts";
import { pxToMm } from "../document/units.ts";
import { invokeHost } from "../bridge/host.ts";
import { calibrationSheet, NO_CORRECTION, type PrinterCorrection } from "./calibration.ts";
import { makePrintJob, type PageJob } from "./job.ts";
import { runSheets, type PrintRun, type PrintState } from "./print-rules.ts";
import { startDesignRun, warmUpSheets, type SheetSink } from "./sheet-feed.ts";

export { warmUpSheets as warmUpPrint };

/** How a run reports where it stands and learns that the user stopped it. */
export interface PrintView {
  /** The host took the run under `job` and opened the system's print dialog. */
  started(job: string): void;
  /** `sheets` of the run's sheets are with the host; `state` says whether the printer is chosen. */
  progress(sheets: number, state: PrintState): void;
  /** Every sheet is with the host; it is sending the last pages to the printer. */
  finishing(): void;
  cancelled(): boolean;
}

/** Where the system printed the pages. */
export interface Printed {
  printer: string;
  pages: number;
  /** The correction every page was printed with. */
  correction: PrinterCorrection;
}

/** The queue's name for the job, the printer proposed, and every printer's correction. */
export interface PrintTarget {
  title: string;
  printer: string;
  corrections: Record<string, PrinterCorrection>;
}

function readPrinted(value: unknown): Printed | null {
  if (!value || typeof value !== "object") return null;
  const r = value as { printer?: unknown; pages?: unknown; correction?: unknown };
  const c = (r.correction ?? {}) as Partial<PrinterCorrection>;
  return {
    printer: typeof r.printer === "string" ? r.printer : "",
    pages: Number(r.pages) || 0,
    correction: { ...NO_CORRECTION, ...c },
  };
}

const STATES: readonly PrintState[] = ["dialog", "printing", "printed", "cancelled", "failed"];

/**
 * Starts a print of `job` (a vector PDF job without its format), feeds it with `feed` while the
 * system's dialog is open and afterwards, and waits until the print system has every page. Null
 * when the user cancelled, in the system's dialog or in ours.
 */
async function printJob(
  job: PageJob,
  copies: number,
  target: PrintTarget,
  view: PrintView,
  feed: (sink: SheetSink) => Promise<void>,
): Promise<Printed | null> {
  const started = (await invokeHost("print_start", {
    job: makePrintJob(job),
    copies: String(copies),
    title: target.title,
    printer: target.printer,
    corrections: JSON.stringify(target.corrections),
  })) as { job?: unknown } | null;
  if (!started || typeof started.job !== "string") {
    throw new Error("el programa no empezó la impresión");
  }
  const jobId = started.job;
  view.started(jobId);
  let state: PrintState = "dialog";
  try {
    await feed({
      send: (batch) =>
        invokeHost("print_add_sheets", { job: jobId, sheets: batch }).then((answer) => {
          const r = answer as { received?: unknown; state?: unknown } | null;
          const told = STATES.find((s) => s === r?.state);
          if (told) state = told;
          view.progress(Number(r?.received) || 0, state);
        }),
      // The user closed the system's dialog: nothing will print, so nothing more is laid out.
      stopped: () => view.cancelled() || state === "cancelled",
    });
    if (view.cancelled()) {
      await invokeHost("print_cancel", { job: jobId });
      return null;
    }
    view.finishing();
    return readPrinted(await invokeHost("print_finish", { job: jobId }));
  } catch (error) {
    // The host drops the run; one it already dropped only answers with an error.
    await invokeHost("print_cancel", { job: jobId }).catch(() => undefined);
    throw error;
  }
}

/** Prints the sheets of `run` from the design as it stands now. */
export async function performPrint(
  run: PrintRun,
  target: PrintTarget,
  view: PrintView,
): Promise<Printed | null> {
  // The resolution only matters to raster files: pages are printed as vectors.
  const design = await startDesignRun(run.firstSheet, runSheets(run), run.withBackground, 300);
  try {
    return await printJob(design.job, run.copies, target, view, (sink) => design.sendSheets(sink));
  } finally {
    design.release();
  }
}

/** Prints one calibration sheet on paper of the design's size, with the correction in force. */
export function printCalibrationSheet(
  target: PrintTarget,
  view: PrintView,
): Promise<Printed | null> {
  const widthMm = pxToMm(doc.canvasW);
  const heightMm = pxToMm(doc.canvasH);
  const job: PageJob = {
    pageWidthPx: doc.canvasW,
    pageHeightPx: doc.canvasH,
    pageWidthMm: widthMm,
    pageHeightMm: heightMm,
    pictures: {},
    background: null,
    sheetCount: 1,
  };
  return printJob(job, 1, target, view, (sink) => sink.send([calibrationSheet(widthMm, heightMm)]));
}
