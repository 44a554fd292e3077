// The sheet rasteriser: one sheet of the run drawn from the document at print resolution.
import type { Label } from "../document/label.ts";
import { currentPxPerCm } from "../document/page.ts";
import { doc } from "../document/state.ts";
import { loadPdfRenderer, renderPdfPageToCanvas, type PdfDocument } from "../background/pdf.ts";
import { labelPicture } from "../content/values.ts";
import { decodeStoredPicture } from "../document/picture-addresses.ts";
import { DEFAULT_DPI, drawScale, outputSize, surfaceSizeProblem } from "./raster-rules.ts";
import { paintItems } from "./raster-paint.ts";
import {
  labelItems,
  sheetLayout,
  textsToMeasure,
  type LayoutEnvironment,
  type PictureRef,
} from "./sheet-layout.ts";
import { canvasMeasure, facesReady } from "./text-measure.ts";
import { repeatLayout } from "../repeat/copies-layout.ts";

/**
 * What the sheets of one run share: decoded pictures and the background page rendered at output
 * size are the same on every sheet, so a run makes them once; and the output surface is drawn over
 * again for each sheet, because making one of that size costs far more than painting it white.
 * A sheet returned for a run is valid until the run draws its next sheet. Drop it with
 * `releaseRasterRun`.
 */
export interface RasterRun {
  pictures: Map<string, Promise<RunPicture | null>>;
  pdfPage: { key: string; surface: HTMLCanvasElement | null } | null;
  sheet: HTMLCanvasElement | null;
}

export function newRasterRun(): RasterRun {
  return { pictures: new Map(), pdfPage: null, sheet: null };
}

function freeSurface(surface: HTMLCanvasElement | null | undefined): void {
  if (surface) surface.width = surface.height = 0;
}

export function releaseRasterRun(run: RasterRun): void {
  run.pictures.clear();
  freeSurface(run.pdfPage?.surface);
  run.pdfPage = null;
  freeSurface(run.sheet);
  run.sheet = null;
}

/** The run's output surface at this size, made anew only when there is none of that size. */
function sheetSurface(run: RasterRun, width: number, height: number): HTMLCanvasElement {
  if (run.sheet && run.sheet.width === width && run.sheet.height === height) return run.sheet;
  freeSurface(run.sheet);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  run.sheet = canvas;
  return canvas;
}

/** Everything a label needs besides itself: its sheet, the box scale and the run's shared pictures. */
export interface LabelDrawing {
  sheetIndex: number;
  pxPerCm: number;
  run: RasterRun;
}

/** A decoded picture of the run, with the id layouts refer to it by and the data URL it came from. */
export interface RunPicture extends PictureRef {
  img: HTMLImageElement;
  source: string;
}

function decodePicture(src: string, id: string): Promise<RunPicture | null> {
  return decodeStoredPicture(src, id).then(
    (img) => ({ id, img, source: src, width: img.naturalWidth, height: img.naturalHeight }),
    // Left out of a sheet drawn here; the export refuses to start with it (it names the label).
    () => null,
  );
}

/** The run's picture of `src`, decoded once; null when it cannot be decoded. */
export function runPicture(run: RasterRun, src: string): Promise<RunPicture | null> {
  let known = run.pictures.get(src);
  if (!known) {
    known = decodePicture(src, `p${run.pictures.size + 1}`);
    run.pictures.set(src, known);
  }
  return known;
}

/**
 * Gets everything ready that the labels' layouts need on this sheet (their pictures decoded, their
 * faces loaded), and returns the environment that layouts are made in.
 */
export async function layoutEnvironment(
  labels: readonly Label[],
  sheetIndex: number,
  run: RasterRun,
): Promise<{ env: LayoutEnvironment; pictures: Map<string, RunPicture> }> {
  const byId = new Map<string, RunPicture>();
  const bySrc = new Map<string, RunPicture>();
  for (const lb of labels) {
    const src = lb.type === "image" ? labelPicture(lb) : "";
    if (!src || bySrc.has(src)) continue;
    const picture = await runPicture(run, src);
    if (!picture) continue;
    bySrc.set(src, picture);
    byId.set(picture.id, picture);
  }
  await facesReady(textsToMeasure(labels, sheetIndex));
  const env: LayoutEnvironment = {
    measure: canvasMeasure,
    picture: (src) => bySrc.get(src) ?? null,
  };
  return { env, pictures: byId };
}

/**
 * Draws one label with its values for the sheet onto a context whose coordinates are page px, from
 * the label's layout. Completes once any picture it needs has loaded or failed.
 */
export async function drawLabelOnCanvas(
  ctx: CanvasRenderingContext2D,
  lb: Label,
  drawing: Partial<LabelDrawing> = {},
): Promise<void> {
  const sheetIndex = drawing.sheetIndex ?? 0;
  const pxPerCm = drawing.pxPerCm ?? currentPxPerCm();
  const run = drawing.run ?? newRasterRun();
  const { env, pictures } = await layoutEnvironment([lb], sheetIndex, run);
  paintItems(ctx, labelItems(lb, sheetIndex, pxPerCm, env), {
    picture: (id) => pictures.get(id)?.img ?? null,
    background: null,
    pageWidthPx: doc.canvasW,
    pageHeightPx: doc.canvasH,
  });
}

/** The open PDF page rendered so that its width equals the output's; null when it cannot be. */
async function pdfBackground(
  pdf: PdfDocument,
  pageNum: number,
  outputWidthPx: number,
  run: RasterRun,
): Promise<HTMLCanvasElement | null> {
  const key = `${pageNum}|${outputWidthPx}`;
  if (run.pdfPage?.key === key && run.pdfPage.surface) return run.pdfPage.surface;
  try {
    await loadPdfRenderer();
    const page = await pdf.getPage(pageNum);
    const widthAtOne = page.getViewport({ scale: 1 }).width;
    const rendering = await renderPdfPageToCanvas(pdf, pageNum, outputWidthPx / widthAtOne);
    freeSurface(run.pdfPage?.surface);
    run.pdfPage = { key, surface: rendering.canvas };
    return rendering.canvas;
  } catch (error) {
    console.warn("Export: la página del PDF no se pudo dibujar de nuevo", error);
    return null;
  }
}

/**
 * Draws sheet `sheetIndex` of the run (the background when `includeBg`, then every label) onto a new
 * opaque surface at `targetDPI` or the background's own density, whichever is higher. The document
 * is only read: values are computed for drawing, and edits made meanwhile cannot be lost.
 */
export async function renderSheetToCanvas(
  sheetIndex: number,
  includeBg: boolean,
  targetDPI: number = DEFAULT_DPI,
  run: RasterRun = newRasterRun(),
): Promise<HTMLCanvasElement> {
  const pageW = doc.canvasW;
  const pageH = doc.canvasH;
  const labels = doc.labels.map((lb) => ({ ...lb }));
  const pxPerCm = currentPxPerCm();
  const scale = drawScale(targetDPI, pageW, includeBg, doc.bgNaturalW);
  const { width, height } = outputSize(pageW, pageH, scale);
  const problem = surfaceSizeProblem(width, height);
  if (problem) throw new Error(problem);

  const canvas = sheetSurface(run, width, height);
  const ctx = canvas.getContext("2d", { alpha: false });
  if (!ctx) throw new Error("no se pudo crear la superficie de dibujo");
  try {
    // The whole surface, to its last rounded pixel, so nothing of an earlier sheet shows through.
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    ctx.setTransform(scale, 0, 0, scale, 0, 0);

    let background: CanvasImageSource | null = null;
    if (includeBg) {
      const pdf = doc.pdfDoc as PdfDocument | null;
      if (pdf && doc.pdfCurrentPage) {
        background = await pdfBackground(pdf, doc.pdfCurrentPage, width, run);
      }
      background ??= doc.bgImage;
    }
    const { env, pictures } = await layoutEnvironment(labels, sheetIndex, run);
    const layout = sheetLayout(
      {
        labels,
        pxPerCm,
        background: includeBg && background !== null,
        repeat: repeatLayout(doc.repeat, pageW, pageH),
      },
      sheetIndex,
      env,
    );
    paintItems(ctx, layout.items, {
      picture: (id) => pictures.get(id)?.img ?? null,
      background,
      pageWidthPx: pageW,
      pageHeightPx: pageH,
    });
    return canvas;
  } catch (error) {
    freeSurface(canvas);
    run.sheet = null;
    throw error;
  }
}
