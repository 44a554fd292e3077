// The export program: sends the run's sheet layouts to the host's output engine, which paints them
// and writes the file beside the chosen target, renaming it into place only once it is whole.
import type { Label } from "../document/label.ts";
import { currentPxPerCm } from "../document/page.ts";
import { doc } from "../document/state.ts";
import { pxToMm } from "../document/units.ts";
import { labelPicture, qrTextOnSheet } from "../content/values.ts";
import { invokeHost } from "../projects/host.ts";
import {
  JPEG_QUALITY,
  targetKind,
  zipEntryName,
  zipSafeName,
  undecodableLabelPictureText,
  type ExportRun,
} from "./export-rules.ts";
import { drawScale } from "./raster-rules.ts";
import { storedSourceOf } from "../background/stored-source.ts";
import {
  layoutEnvironment,
  newRasterRun,
  releaseRasterRun,
  runPicture,
  type RasterRun,
} from "./raster.ts";
import { encodeQrTexts } from "./qr-pool.ts";
import { sheetLayout, type LayoutDocument, type SheetLayout } from "./sheet-layout.ts";
import { useQrSymbols } from "./symbol-layout.ts";
import { repeatLayout } from "./repeat.ts";
import { exportLastSheet, repeatsLabel, ticketIndex } from "../content/repeat.ts";

export { drawLabelOnCanvas, renderSheetToCanvas } from "./raster.ts";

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

/** How often a run asks the engine how many sheets it has written, in ms. */
const PROGRESS_POLL_MS = 1000;

/** The id pictures of the run's background go by. */
const BACKGROUND_ID = "bg";

function blobDataURL(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("no se pudo leer la imagen"));
    reader.readAsDataURL(blob);
  });
}

/** Whether the engine reads `url` as it is: the PNG or JPEG data URLs it decodes. */
const engineReads = (url: string | null | undefined): url is string =>
  typeof url === "string" && /^data:image\/(png|jpeg);base64,/i.test(url);

/**
 * A picture as PNG or JPEG data, the two kinds the engine reads: the bytes it was decoded from when
 * they are known (a JPEG is then embedded in a PDF as it came, a PNG stays lossless and small);
 * others are drawn again as PNG.
 */
async function engineDataURL(
  source: CanvasImageSource & { src?: string },
  w: number,
  h: number,
  original: string | null = null,
) {
  if (engineReads(original)) return original;
  if (engineReads(source.src)) return source.src;
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  try {
    canvas.getContext("2d")?.drawImage(source, 0, 0, w, h);
    const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, "image/png"));
    if (!blob) throw new Error(`no se pudo preparar una imagen de ${w} × ${h} píxeles`);
    return await blobDataURL(blob);
  } finally {
    canvas.width = canvas.height = 0;
  }
}

type BackgroundSpec =
  null | { kind: "picture"; id: string } | { kind: "pdf"; id: string; page: number };

/** The run's background as the engine takes it: the PDF page itself when there is one, else the picture. */
async function backgroundSpec(pictures: Record<string, string>): Promise<BackgroundSpec> {
  const pdf = doc.pdfDoc as (typeof doc.pdfDoc & { getData?(): Promise<Uint8Array> }) | null;
  if (pdf?.getData && doc.pdfCurrentPage) {
    try {
      const bytes = await pdf.getData();
      const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "application/pdf" });
      pictures[BACKGROUND_ID] = await blobDataURL(blob);
      return { kind: "pdf", id: BACKGROUND_ID, page: doc.pdfCurrentPage };
    } catch (error) {
      console.warn("Export: el PDF de fondo no se pudo leer; va su imagen", error);
    }
  }
  const image = doc.bgImage as (CanvasImageSource & { src?: string }) | null;
  if (!image || !(doc.bgNaturalW > 0)) return null;
  // A picture file's or a project's background was decoded from an address of its own (a blob
  // URL, dropped once decoded); the bytes it came from are the ones kept for the record.
  pictures[BACKGROUND_ID] = await engineDataURL(
    image,
    doc.bgNaturalW,
    doc.bgNaturalH,
    storedSourceOf(image),
  );
  return { kind: "picture", id: BACKGROUND_ID };
}

/**
 * Every picture the labels show, under the ids their layouts use: a PNG or JPEG as the label keeps
 * it (the engine reads those itself), any other kind drawn again as PNG. A picture that cannot be
 * decoded stops the run before anything is written, naming its label.
 */
async function labelPictures(labels: readonly Label[], raster: RasterRun) {
  const pictures: Record<string, string> = {};
  for (const lb of labels) {
    const src = lb.type === "image" ? labelPicture(lb) : "";
    if (!src) continue;
    const picture = await runPicture(raster, src);
    if (!picture) throw new Error(undecodableLabelPictureText(String(lb.name ?? "")));
    if (pictures[picture.id]) continue;
    pictures[picture.id] = await engineDataURL(
      picture.img,
      picture.width,
      picture.height,
      picture.source,
    );
  }
  return pictures;
}

function resultPath(value: unknown): SavedFile {
  const r = value as { path?: unknown; bytes?: unknown } | null;
  if (!r || typeof r.path !== "string")
    throw new Error("el programa no dijo dónde guardó el archivo");
  return { path: r.path, bytes: Number(r.bytes) || 0 };
}

/** The design as it stands now, for a run's sheets: edits made afterwards do not reach them. */
type Design = Omit<LayoutDocument, "background">;

function designNow(): Design {
  return {
    labels: doc.labels.map((lb) => ({ ...lb })),
    pxPerCm: currentPxPerCm(),
    repeat: repeatLayout(doc.repeat, doc.canvasW, doc.canvasH),
  };
}

/** Sheet `sheetIndex` of `design`, its pictures and symbols found through the run `raster`. */
async function layoutSheet(
  design: Design,
  background: boolean,
  sheetIndex: number,
  raster: RasterRun,
): Promise<SheetLayout> {
  const { env } = await layoutEnvironment(design.labels, sheetIndex, raster);
  return sheetLayout({ ...design, background }, sheetIndex, env);
}

/**
 * Has the QR codes of `count` sheets from `firstIndex` encoded in the worker: on a repeated page,
 * each copy's with its own ticket's value. Null when the design has none.
 */
function encodeSheetsQr(
  labels: readonly Label[],
  repeat: Design["repeat"],
  firstIndex: number,
  count: number,
): ReturnType<typeof encodeQrTexts> | null {
  const qrLabels = labels.filter((lb) => lb.type === "qr");
  if (qrLabels.length === 0) return null;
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
  return encodeQrTexts(texts);
}

/**
 * Labels a warm-up lays out, at most: a batch of a small design. A design with more labels than
 * this has its code compiled within its first sheet anyway, and is not laid out twice.
 */
const WARM_UP_LABELS = 100;

/** A warm-up under way; a run waits for it, since both set the QR codes the layout draws from. */
let warmingUp: Promise<void> | null = null;

/**
 * Lays out the open design's first batch of sheets and has its QR codes encoded, dropping the
 * results, while the user chooses the run's settings and its file. The script engine compiles the
 * layout and the encoder on first use: a run then starts in compiled code, where its first batch
 * took several times as long as the next ones. Nothing is sent to the host.
 */
export function warmUpExport(): Promise<void> {
  if (warmingUp) return warmingUp;
  const warming = warmUp().finally(() => {
    if (warmingUp === warming) warmingUp = null;
  });
  warmingUp = warming;
  return warming;
}

async function warmUp(): Promise<void> {
  const sheets = Math.min(
    SHEETS_PER_BATCH,
    exportLastSheet(doc.labels, doc.repeat),
    Math.floor(WARM_UP_LABELS / doc.labels.length),
  );
  if (!(sheets > 0)) return;
  const design = designNow();
  const raster = newRasterRun();
  try {
    const symbols = await encodeSheetsQr(design.labels, design.repeat, 0, sheets);
    if (symbols) useQrSymbols(symbols);
    for (let sheetIndex = 0; sheetIndex < sheets; sheetIndex++) {
      await layoutSheet(design, false, sheetIndex, raster);
    }
  } finally {
    useQrSymbols(new Map());
    releaseRasterRun(raster);
  }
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
  // A warm-up's failure is nothing to the run: it lays out the same sheets again itself.
  await warmingUp?.catch(() => undefined);
  const design = designNow();
  const { labels, repeat } = design;
  const raster = newRasterRun();
  try {
    const pictures = await labelPictures(labels, raster);
    const background = run.includeBg ? await backgroundSpec(pictures) : null;
    const kind = targetKind(run);
    const zipFolder = zipSafeName(run.projectName);
    const job = {
      format: run.format,
      container: kind === "zip" ? "zip" : "file",
      zipFolder,
      pageWidthPx: doc.canvasW,
      pageHeightPx: doc.canvasH,
      pageWidthMm: pxToMm(doc.canvasW),
      pageHeightMm: pxToMm(doc.canvasH),
      dpi: run.dpi,
      scale: drawScale(run.dpi, doc.canvasW, background !== null, doc.bgNaturalW),
      jpegQuality: JPEG_QUALITY,
      pictures,
      background,
      sheetCount: run.total,
    };
    if (view.cancelled()) return null;
    const started = (await invokeHost("output_start", { target, job: JSON.stringify(job) })) as {
      job?: unknown;
    } | null;
    if (!started || typeof started.job !== "string")
      throw new Error("el programa no empezó el archivo");
    const jobId = started.job;
    // A batch of large sheets (600 DPI) takes many seconds: the progress follows each sheet the
    // engine writes, asked for every second, not only each batch's answer.
    let shown = 0;
    let finishing = false;
    const written = (count: number) => {
      if (finishing || !(count > shown)) return;
      shown = count;
      view.written(count);
    };
    const poll = setInterval(() => {
      invokeHost("output_progress", { job: jobId }).then(
        (r) => written(Number((r as { written?: unknown } | null)?.written) || 0),
        () => undefined, // a run that has just ended has no progress to give
      );
    }, PROGRESS_POLL_MS);
    try {
      const layoutOf = async (k: number): Promise<SheetLayout> => {
        const sheetIndex = run.firstSheet - 1 + k;
        const layout = await layoutSheet(design, background !== null, sheetIndex, raster);
        if (kind === "zip")
          layout.entryName = zipEntryName(
            run.projectName,
            run.firstSheet + k,
            run.format as "png" | "jpg",
          );
        return layout;
      };
      // The QR codes of the next batch are encoded in the worker while this one is laid out.
      const encodeAhead = (k: number) => {
        if (k >= run.total) return null;
        const count = Math.min(run.total - k, SHEETS_PER_BATCH);
        return encodeSheetsQr(labels, repeat, run.firstSheet - 1 + k, count);
      };
      let ahead = encodeAhead(0);
      // Batches travel while the next is laid out; with two on their way the host reads one while
      // it paints the other, instead of waiting for the page between batches.
      const inFlight: Promise<void>[] = [];
      for (let k = 0; k < run.total; k += SHEETS_PER_BATCH) {
        const symbols = ahead && (await ahead);
        ahead = encodeAhead(k + SHEETS_PER_BATCH);
        if (symbols) useQrSymbols(symbols);
        const batch: SheetLayout[] = [];
        for (let j = k; j < Math.min(run.total, k + SHEETS_PER_BATCH); j++)
          batch.push(await layoutOf(j));
        while (inFlight.length >= BATCHES_IN_FLIGHT) await inFlight.shift();
        if (view.cancelled()) break;
        // The layouts go as they are, inside the call's own JSON: a batch stringified first
        // was escaped and copied once more, and read twice by the host.
        const sent = invokeHost("output_add_sheets", { job: jobId, sheets: batch }).then((r) =>
          written(Number((r as { written?: unknown } | null)?.written) || 0),
        );
        // Awaited on a later turn; until then a failure must not count as unhandled.
        sent.catch(() => undefined);
        inFlight.push(sent);
      }
      for (const sent of inFlight) await sent;
      finishing = true;
      clearInterval(poll);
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
    } finally {
      finishing = true;
      clearInterval(poll);
    }
  } finally {
    useQrSymbols(new Map());
    releaseRasterRun(raster);
  }
}
