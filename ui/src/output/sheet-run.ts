// One export run written through the host's output engine: the job, then the sheet layouts in
// batches, then the file put in place. The export dialog and the export command both run this, each
// with its own host, measuring and pictures, so that both write the same file. Needs no page.
import type { Label } from "../document/label.ts";
import { labelPicture, qrTextOnSheet } from "../content/values.ts";
import { repeatsLabel, ticketIndex } from "../repeat/sheet-repeat.ts";
import {
  targetKind,
  undecodableLabelPictureText,
  zipEntryName,
  type ExportRun,
} from "./export-rules.ts";
import type { Invoke, OutputCommandName } from "../bridge/commands.ts";
import type { MeasuredLayout } from "./host-measure.ts";
import { makeExportJob, type BackgroundSpec, type JobPage } from "./job.ts";
import type { QrModules } from "./qr-modules.ts";
import { drawScale } from "./raster-rules.ts";
import type { RepeatLayout } from "../repeat/copies-layout.ts";
import { sheetLayout, type PictureRef, type SheetLayout } from "./sheet-layout.ts";
import { useQrSymbols } from "./symbol-layout.ts";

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

/**
 * Sheets per call: enough that the bridge's cost per call does not count, few enough that progress
 * moves often and the host paints one batch while the designer lays out the next.
 */
export const SHEETS_PER_BATCH = 25;

/** Batches sent and not yet answered, at most. */
const BATCHES_IN_FLIGHT = 2;

/** The id pictures of the run's background go by. */
export const BACKGROUND_ID = "bg";

/** The design as a run sees it, taken when it starts: edits made afterwards do not reach it. */
export interface RunDesign extends JobPage {
  labels: readonly Label[];
  /** Page px per cm of the label boxes. */
  pxPerCm: number;
  repeat: RepeatLayout | null;
}

/** The pictures a run sends the engine, and what its layouts need to know of them. */
export interface RunPictures {
  /** Picture data by id, as the job carries it. */
  data: Record<string, string>;
  /** A label's picture by its source; absent when it cannot be drawn (the label is left out). */
  bySource: Map<string, PictureRef>;
  background: BackgroundSpec;
  /** The background picture's width in pixels; 0 without one. */
  backgroundWidthPx: number;
}

/** What a run needs of the side it runs on. */
export interface RunHost {
  /** The output engine's commands. */
  invoke: Invoke<OutputCommandName>;
  layOut: MeasuredLayout;
  /** The QR symbols of these texts, made elsewhere while a batch is laid out; absent: the layout makes them. */
  encodeQr?: (texts: string[]) => Promise<ReadonlyMap<string, QrModules | null>>;
  /**
   * How often to ask the engine how many sheets it has written, in ms; absent: only each batch's
   * answer counts. A batch of large sheets (600 DPI) takes many seconds, and a person watching
   * the progress sees each sheet as it is written.
   */
  progressPollMs?: number;
}

/**
 * The distinct pictures the labels show, each with the id its layouts use: "p1", "p2"… in the order
 * the labels first show them, a number for each, also for one that turns out not to decode.
 */
export function labelPictureIds(labels: readonly Label[]): Map<string, string> {
  const ids = new Map<string, string>();
  for (const lb of labels) {
    const src = lb.type === "image" ? labelPicture(lb) : "";
    if (src && !ids.has(src)) ids.set(src, `p${ids.size + 1}`);
  }
  return ids;
}

/**
 * The failure of a run whose picture `src` cannot be decoded: it names the first label showing it,
 * so the run stops before anything is written and the user knows which label to mend.
 */
export function undecodablePictureError(labels: readonly Label[], src: string): Error {
  const shownBy = labels.find((lb) => lb.type === "image" && labelPicture(lb) === src);
  return new Error(undecodableLabelPictureText(String(shownBy?.name ?? "")));
}

function resultPath(value: unknown): SavedFile {
  const r = value as { path?: unknown; bytes?: unknown } | null;
  if (!r || typeof r.path !== "string")
    throw new Error("el programa no dijo dónde guardó el archivo");
  return { path: r.path, bytes: Number(r.bytes) || 0 };
}

/** The QR texts of `count` sheets from `firstIndex`: on a repeated page, each copy's own. */
export function sheetsQrTexts(
  labels: readonly Label[],
  repeat: RepeatLayout | null,
  firstIndex: number,
  count: number,
): string[] {
  const qrLabels = labels.filter((lb) => lb.type === "qr");
  const texts: string[] = [];
  for (let sheetIndex = firstIndex; sheetIndex < firstIndex + count; sheetIndex++) {
    for (const lb of qrLabels) {
      const values =
        repeat && repeatsLabel(repeat.repeat, lb)
          ? repeat.offsets.map((_, slot) => ticketIndex(repeat.repeat, sheetIndex, slot))
          : [sheetIndex];
      for (const v of values) texts.push(qrTextOnSheet(lb, v));
    }
  }
  return texts;
}

/** The layouts of sheets `firstIndex` … `firstIndex + count - 1` of the design. */
export function layOutSheets(
  design: RunDesign,
  pictures: Pick<RunPictures, "bySource">,
  background: boolean,
  firstIndex: number,
  count: number,
  host: Pick<RunHost, "layOut">,
): Promise<SheetLayout[]> {
  const document = { ...design, background };
  return host.layOut((measure) => {
    const env = { measure, picture: (src: string) => pictures.bySource.get(src) ?? null };
    const sheets: SheetLayout[] = [];
    for (let k = 0; k < count; k++) sheets.push(sheetLayout(document, firstIndex + k, env));
    return sheets;
  });
}

/** The host's side of a run: it takes batches of sheets, and is told to stop. */
export interface SheetSink {
  /** Hands a batch over; resolves once the host has it. */
  send(batch: SheetLayout[]): Promise<void>;
  /** Whether to stop sending (checked between batches). */
  stopped(): boolean;
}

/**
 * Lays out `count` sheets of the design from sheet index `firstIndex` and hands them to `sink` in
 * batches, in order; `name` may give a sheet (its number `k` in the run) an entry name. Stops
 * early when the sink says so. Export and print feed the host through this one path, so what
 * prints is what exports.
 */
export async function feedSheets(
  design: RunDesign,
  pictures: RunPictures,
  firstIndex: number,
  count: number,
  host: RunHost,
  sink: SheetSink,
  name?: (layout: SheetLayout, k: number) => void,
): Promise<void> {
  const hasQr = design.labels.some((lb) => lb.type === "qr");
  try {
    // The QR codes of the next batch are encoded elsewhere while this one is laid out.
    const encodeAhead = (k: number) => {
      if (!host.encodeQr || !hasQr || k >= count) return null;
      const n = Math.min(count - k, SHEETS_PER_BATCH);
      return host.encodeQr(sheetsQrTexts(design.labels, design.repeat, firstIndex + k, n));
    };
    let ahead = encodeAhead(0);
    // Batches travel while the next is laid out; with two on their way the host reads one while
    // it paints the other, instead of waiting for the page between batches.
    const inFlight: Promise<void>[] = [];
    for (let k = 0; k < count; k += SHEETS_PER_BATCH) {
      const symbols = ahead && (await ahead);
      ahead = encodeAhead(k + SHEETS_PER_BATCH);
      if (symbols) useQrSymbols(symbols);
      const n = Math.min(count - k, SHEETS_PER_BATCH);
      const batch = await layOutSheets(
        design,
        pictures,
        pictures.background !== null,
        firstIndex + k,
        n,
        host,
      );
      if (name) batch.forEach((layout, j) => name(layout, k + j));
      while (inFlight.length >= BATCHES_IN_FLIGHT) await inFlight.shift();
      if (sink.stopped()) break;
      const sent = sink.send(batch);
      // Awaited on a later turn; until then a failure must not count as unhandled.
      sent.catch(() => undefined);
      inFlight.push(sent);
    }
    for (const sent of inFlight) await sent;
  } finally {
    useQrSymbols(new Map());
  }
}

/**
 * Writes the run's sheets into `target`. Resolves with the file written, or null when the view
 * says the run was cancelled (the host then drops what it had written). Any failure rejects, and
 * no file is left at the target.
 */
export async function writeSheetRun(
  run: ExportRun,
  target: string,
  design: RunDesign,
  pictures: RunPictures,
  host: RunHost,
  view: ExportView,
): Promise<SavedFile | null> {
  const kind = targetKind(run);
  const job = makeExportJob(run, design, pictures);
  if (view.cancelled()) return null;
  const started = (await host.invoke("output_start", { target, job })) as {
    job?: unknown;
  } | null;
  if (!started || typeof started.job !== "string")
    throw new Error("el programa no empezó el archivo");
  const jobId = started.job;
  let shown = 0;
  let finishing = false;
  const written = (count: number) => {
    if (finishing || !(count > shown)) return;
    shown = count;
    view.written(count);
  };
  const poll = host.progressPollMs
    ? setInterval(() => {
        host.invoke("output_progress", { job: jobId }).then(
          (r) => written(Number((r as { written?: unknown } | null)?.written) || 0),
          () => undefined, // a run that has just ended has no progress to give
        );
      }, host.progressPollMs)
    : null;
  const stopPolling = () => {
    finishing = true;
    if (poll !== null) clearInterval(poll);
  };
  try {
    await feedSheets(
      design,
      pictures,
      run.firstSheet - 1,
      run.total,
      host,
      {
        // The layouts go as they are, inside the call's own JSON: a batch stringified first
        // was escaped and copied once more, and read twice by the host.
        send: (batch) =>
          host
            .invoke("output_add_sheets", { job: jobId, sheets: batch })
            .then((r) => written(Number((r as { written?: unknown } | null)?.written) || 0)),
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
    stopPolling();
    if (view.cancelled()) {
      await host.invoke("output_cancel", { job: jobId });
      return null;
    }
    view.finishing();
    return resultPath(await host.invoke("output_finish", { job: jobId }));
  } catch (error) {
    // The host drops the unfinished file; a job it already dropped only answers with an error.
    await host.invoke("output_cancel", { job: jobId }).catch(() => undefined);
    throw error;
  } finally {
    stopPolling();
    useQrSymbols(new Map());
  }
}
