// The export program: sends the run's sheet layouts to the host's output engine, which paints them
// and writes the file beside the chosen target, renaming it into place only once it is whole.
import type { Label } from "../document/label.ts";
import { currentPxPerCm } from "../document/page.ts";
import { doc } from "../document/state.ts";
import { pxToMm } from "../document/units.ts";
import { storedSourceOf } from "../background/stored-source.ts";
import { exportLastSheet } from "../repeat/sheet-repeat.ts";
import { invokeHost } from "../bridge/host.ts";
import type { ExportRun } from "./export-rules.ts";
import { hostMeasuredLayout } from "./host-measure.ts";
import { newRasterRun, releaseRasterRun, runPicture, type RasterRun } from "./raster.ts";
import { encodeQrTexts } from "./qr-pool.ts";
import type { BackgroundSpec } from "./job.ts";
import type { PictureRef } from "./sheet-layout.ts";
import {
  BACKGROUND_ID,
  SHEETS_PER_BATCH,
  labelPictureIds,
  layOutSheets,
  sheetsQrTexts,
  writeSheetRun,
  type ExportView,
  type RunDesign,
  type RunHost,
  type RunPictures,
  type SavedFile,
  undecodablePictureError,
} from "./sheet-run.ts";
import { useQrSymbols } from "./symbol-layout.ts";
import { repeatLayout } from "../repeat/copies-layout.ts";

export { drawLabelOnCanvas, renderSheetToCanvas } from "./raster.ts";
export type { ExportView, SavedFile } from "./sheet-run.ts";

/** The page's side of a run: the bridge, the host's text measuring and the QR worker. */
export const pageHost: RunHost = {
  invoke: invokeHost,
  layOut: hostMeasuredLayout(invokeHost),
  encodeQr: encodeQrTexts,
  progressPollMs: 1000,
};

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
/**
 * Every picture the labels show, decoded by the page, and with `withData` its data as the engine
 * takes it: a PNG or JPEG as the label keeps it (the engine reads those itself), any other kind
 * drawn again as PNG. A picture that cannot be decoded stops the run before anything is written,
 * naming its label.
 */
async function labelPictures(labels: readonly Label[], raster: RasterRun, withData = true) {
  const data: Record<string, string> = {};
  const bySource = new Map<string, PictureRef>();
  for (const [src, id] of labelPictureIds(labels)) {
    const picture = await runPicture(raster, src);
    if (!picture) {
      throw undecodablePictureError(labels, src);
    }
    bySource.set(src, { id, width: picture.width, height: picture.height });
    if (withData) {
      data[id] = await engineDataURL(picture.img, picture.width, picture.height, picture.source);
    }
  }
  return { data, bySource };
}

/** The design as it stands now, for a run's sheets: edits made afterwards do not reach them. */
export function designNow(): RunDesign {
  return {
    labels: doc.labels.map((lb) => ({ ...lb })),
    pxPerCm: currentPxPerCm(),
    repeat: repeatLayout(doc.repeat, doc.canvasW, doc.canvasH),
    pageWidthPx: doc.canvasW,
    pageHeightPx: doc.canvasH,
    pageWidthMm: pxToMm(doc.canvasW),
    pageHeightMm: pxToMm(doc.canvasH),
  };
}

/** The pictures of a run of the open design, and its background when it has one. */
export async function runPictures(
  labels: readonly Label[],
  includeBg: boolean,
  raster: RasterRun,
): Promise<RunPictures> {
  const { data, bySource } = await labelPictures(labels, raster);
  const background = includeBg ? await backgroundSpec(data) : null;
  return { data, bySource, background, backgroundWidthPx: doc.bgNaturalW };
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
 * layout and the encoder on first use, and the host measures the batch's texts: a run then starts
 * in compiled code with its widths known, where its first batch took several times as long as the
 * next ones. Nothing is written.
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
    if (design.labels.some((lb) => lb.type === "qr")) {
      useQrSymbols(await encodeQrTexts(sheetsQrTexts(design.labels, design.repeat, 0, sheets)));
    }
    const { bySource } = await labelPictures(design.labels, raster, false);
    await layOutSheets(design, { bySource }, false, 0, sheets, pageHost);
  } finally {
    useQrSymbols(new Map());
    releaseRasterRun(raster);
  }
}

/** Waits for a warm-up under way; its failure is nothing to a run, which lays out its own sheets. */
export async function warmUpSettled(): Promise<void> {
  await warmingUp?.catch(() => undefined);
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
  await warmUpSettled();
  const design = designNow();
  const raster = newRasterRun();
  try {
    const pictures = await runPictures(design.labels, run.includeBg, raster);
    return await writeSheetRun(run, target, design, pictures, pageHost, view);
  } finally {
    releaseRasterRun(raster);
  }
}
