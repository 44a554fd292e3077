// The export program: draws the run's sheets and writes them as a PDF, one image or a ZIP of images.
import { jsPDF } from "jspdf";
import JSZip from "jszip";
import { doc } from "../document/state.ts";
import { pxToMm } from "../document/units.ts";
import { handOverDownload } from "./export-download.ts";
import {
  IMAGE_DONE_TEXT,
  IMAGE_PROGRESS_TEXT,
  JPEG_QUALITY,
  MAX_PDF_IMAGE_BYTES,
  MAX_ZIP_IMAGE_BYTES,
  PDF_DOWNLOAD_TEXT,
  ZIP_DEFLATE_LEVEL,
  ZIP_START_TEXT,
  imageFileName,
  pdfFileName,
  pdfPageFormat,
  sheetProgressText,
  sizeGuard,
  zipDoneText,
  zipEntryName,
  zipFileName,
  zipProgress,
  zipSafeName,
  type ExportRun,
} from "./export-rules.ts";
import { newRasterRun, releaseRasterRun, renderSheetToCanvas, type RasterRun } from "./raster.ts";

export { drawLabelOnCanvas, renderSheetToCanvas } from "./raster.ts";

/** How a run reports its progress and yields between sheets. */
export interface ExportView {
  progress(fraction: number, text: string): void;
  tick(): Promise<void>;
}

const MIME = { jpg: "image/jpeg", png: "image/png" } as const;

/** Encodes a sheet; the encoder takes its own copy, so the surface may be drawn over afterwards. */
async function encodeSheet(
  canvas: HTMLCanvasElement,
  kind: "jpg" | "png",
): Promise<Uint8Array<ArrayBuffer>> {
  const blob = await new Promise<Blob | null>((resolve) =>
    canvas.toBlob(resolve, MIME[kind], kind === "jpg" ? JPEG_QUALITY : undefined),
  );
  if (!blob) throw new Error(`no se pudo codificar la hoja (${canvas.width} × ${canvas.height})`);
  return new Uint8Array(await blob.arrayBuffer());
}

async function drawSheet(run: ExportRun, k: number, raster: RasterRun, kind: "jpg" | "png") {
  const canvas = await renderSheetToCanvas(run.firstSheet - 1 + k, run.includeBg, run.dpi, raster);
  return encodeSheet(canvas, kind);
}

async function exportPdf(run: ExportRun, view: ExportView, raster: RasterRun): Promise<void> {
  const page = pdfPageFormat(pxToMm(doc.canvasW), pxToMm(doc.canvasH));
  const format = [page.widthMm, page.heightMm];
  const pdf = new jsPDF({ unit: "mm", format, orientation: page.orientation });
  const gather = sizeGuard("PDF", MAX_PDF_IMAGE_BYTES);
  for (let k = 0; k < run.total; k++) {
    view.progress(k / run.total, sheetProgressText(run.firstSheet + k, run.lastSheet));
    const jpeg = await drawSheet(run, k, raster, "jpg");
    gather(jpeg);
    if (k > 0) pdf.addPage(format, page.orientation);
    pdf.addImage(jpeg, "JPEG", 0, 0, page.widthMm, page.heightMm);
    await view.tick();
  }
  view.progress(1, PDF_DOWNLOAD_TEXT);
  handOverDownload(pdf.output("blob"), pdfFileName(run.projectName));
}

async function exportImage(
  run: ExportRun,
  view: ExportView,
  raster: RasterRun,
  kind: "jpg" | "png",
): Promise<void> {
  view.progress(0.5, IMAGE_PROGRESS_TEXT);
  const bytes = await drawSheet(run, 0, raster, kind);
  handOverDownload(new Blob([bytes], { type: MIME[kind] }), imageFileName(run.projectName, kind));
  view.progress(1, IMAGE_DONE_TEXT);
}

/** The archive's bytes, in the parts the writer produces them: never copied into one block. */
function zipParts(zip: JSZip, onPercent: (percent: number) => void): Promise<Uint8Array[]> {
  return new Promise((resolve, reject) => {
    const parts: Uint8Array[] = [];
    zip
      .generateInternalStream({
        type: "uint8array",
        compression: "DEFLATE",
        compressionOptions: { level: ZIP_DEFLATE_LEVEL },
      })
      .on("data", (chunk, meta) => {
        parts.push(chunk);
        onPercent(meta.percent);
      })
      .on("error", reject)
      .on("end", () => resolve(parts))
      .resume();
  });
}

async function exportZip(
  run: ExportRun,
  view: ExportView,
  raster: RasterRun,
  kind: "jpg" | "png",
): Promise<void> {
  let zip: JSZip | null = new JSZip();
  const folder = zip.folder(zipSafeName(run.projectName));
  if (!folder) throw new Error("no se pudo crear la carpeta del ZIP");
  const gather = sizeGuard("ZIP", MAX_ZIP_IMAGE_BYTES);
  for (let k = 0; k < run.total; k++) {
    view.progress(k / run.total, sheetProgressText(run.firstSheet + k, run.lastSheet));
    const bytes = await drawSheet(run, k, raster, kind);
    gather(bytes);
    folder.file(zipEntryName(run.projectName, run.firstSheet + k, kind), bytes);
    await view.tick();
  }
  view.progress(0.95, ZIP_START_TEXT);
  const parts = await zipParts(zip, (percent) => {
    const p = zipProgress(percent);
    view.progress(p.fraction, p.text);
  });
  zip = null; // the images may go before the archive is handed over
  const archive = new Blob(parts as BlobPart[], { type: "application/zip" });
  parts.length = 0;
  handOverDownload(archive, zipFileName(run.projectName, run.firstSheet, run.lastSheet));
  view.progress(1, zipDoneText(run.total));
}

/** Performs one export run; any failure rejects, and no file is handed over then. */
export async function performExport(run: ExportRun, view: ExportView): Promise<void> {
  const raster = newRasterRun();
  try {
    if (run.format === "pdf") await exportPdf(run, view, raster);
    else if (run.total === 1) await exportImage(run, view, raster, run.format);
    else await exportZip(run, view, raster, run.format);
  } finally {
    releaseRasterRun(raster);
  }
}
