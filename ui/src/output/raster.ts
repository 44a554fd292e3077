// The sheet rasteriser: one sheet of the run drawn from the document at print resolution.
import type { Label } from "../document/label.ts";
import { boxHeightCm, boxWidthCm } from "../document/label.ts";
import { currentPxPerCm } from "../document/page.ts";
import { doc } from "../document/state.ts";
import { loadPdfRenderer, renderPdfPageToCanvas, type PdfDocument } from "../background/pdf.ts";
import {
  barcodeTextOnSheet,
  labelPicture,
  qrTextOnSheet,
  readNumber,
  seriesNumberText,
  textLineOnSheet,
} from "../content/values.ts";
import { drawBarcodeOnCanvas, drawQROnCanvas } from "./symbols.ts";
import {
  DEFAULT_DPI,
  baselineInLine,
  canvasFont,
  drawScale,
  fitPicture,
  outputSize,
  surfaceSizeProblem,
  wrapLines,
} from "./raster-rules.ts";

/**
 * What the sheets of one run share: decoded pictures and the background page rendered at output
 * size are the same on every sheet, so a run makes them once; and the output surface is drawn over
 * again for each sheet, because making one of that size costs far more than painting it white.
 * A sheet returned for a run is valid until the run draws its next sheet. Drop it with
 * `releaseRasterRun`.
 */
export interface RasterRun {
  pictures: Map<string, Promise<HTMLImageElement | null>>;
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

function decodePicture(src: string): Promise<HTMLImageElement | null> {
  const img = new Image();
  img.src = src;
  return img.decode().then(
    () => img,
    () => null, // a picture that cannot be decoded is left out of the sheet
  );
}

function picture(run: RasterRun, src: string): Promise<HTMLImageElement | null> {
  let known = run.pictures.get(src);
  if (!known) {
    known = decodePicture(src);
    run.pictures.set(src, known);
  }
  return known;
}

/** Makes sure the label's face is ready, so the sheet is not drawn in a stand-in face. */
async function fontReady(font: string, text: string): Promise<void> {
  try {
    await document.fonts?.load(font, text || " ");
  } catch {
    // A face the web view cannot load is drawn with its fall-back, as on screen.
  }
}

function setTextLook(ctx: CanvasRenderingContext2D, lb: Label, font: string): void {
  ctx.font = font;
  ctx.fillStyle = String(lb.color || "#000");
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
}

/** The baseline of a line of `size` px in the context's font, below the line's top. */
function baseline(ctx: CanvasRenderingContext2D, size: number): number {
  const m = ctx.measureText("Hg");
  const ascent = m.fontBoundingBoxAscent ?? size * 0.9;
  const descent = m.fontBoundingBoxDescent ?? size * 0.2;
  return baselineInLine(size, ascent, descent);
}

async function drawLineLabel(ctx: CanvasRenderingContext2D, lb: Label, text: string) {
  if (text === "") return;
  const size = readNumber(lb.fontSize, 20) || 20;
  const font = canvasFont(lb);
  await fontReady(font, text);
  setTextLook(ctx, lb, font);
  // One line from (x, y): the alignment does not move it, as on screen and in print.
  ctx.fillText(text, readNumber(lb.x, 0), readNumber(lb.y, 0) + baseline(ctx, size));
}

async function drawStaticText(ctx: CanvasRenderingContext2D, lb: Label, pxPerCm: number) {
  const text = String(lb.staticText ?? "");
  if (text === "") return;
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const size = readNumber(lb.fontSize, 20) || 20;
  const boxW = boxWidthCm(lb) * pxPerCm;
  // At least one line high, as the box is on screen; without a height the box follows the text.
  const boxH = boxHeightCm(lb) > 0 ? Math.max(boxHeightCm(lb) * pxPerCm, size) : Infinity;
  const font = canvasFont(lb);
  await fontReady(font, text);
  setTextLook(ctx, lb, font);
  const lines = wrapLines(text, boxW, (s) => ctx.measureText(s).width);
  const base = baseline(ctx, size);
  ctx.beginPath();
  ctx.rect(x, y, boxW, Number.isFinite(boxH) ? boxH : lines.length * size);
  ctx.clip();
  lines.forEach((line, k) => {
    const top = y + k * size;
    if (top >= y + boxH) return;
    // Spaces that end a line hang past the box and do not count when centring or right-aligning.
    const width = ctx.measureText(line.replace(/[ \t]+$/, "")).width;
    const left =
      lb.align === "center" ? x + (boxW - width) / 2 : lb.align === "right" ? x + boxW - width : x;
    ctx.fillText(line, left, top + base);
  });
}

async function drawImageLabel(
  ctx: CanvasRenderingContext2D,
  lb: Label,
  pxPerCm: number,
  run: RasterRun,
) {
  const src = labelPicture(lb);
  if (!src) return;
  const img = await picture(run, src);
  if (!img) return;
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const boxW = boxWidthCm(lb) * pxPerCm;
  const boxH = boxHeightCm(lb) * pxPerCm;
  const r = fitPicture(lb.imgFit, img.naturalWidth, img.naturalHeight, boxW, boxH);
  ctx.beginPath();
  ctx.rect(x, y, boxW, boxH);
  ctx.clip();
  // Mirroring turns the picture about the box's centre, so it stays within the same box.
  ctx.translate(x + boxW / 2, y + boxH / 2);
  ctx.scale(lb.imgFlipH ? -1 : 1, lb.imgFlipV ? -1 : 1);
  ctx.translate(-boxW / 2, -boxH / 2);
  ctx.drawImage(img, r.sx, r.sy, r.sw, r.sh, r.dx, r.dy, r.dw, r.dh);
}

/**
 * Draws one label with its values for the sheet onto a context whose coordinates are page px. Every
 * label turns about its top-left corner, as on screen and in print. Completes once any picture it
 * needs has loaded or failed.
 */
export async function drawLabelOnCanvas(
  ctx: CanvasRenderingContext2D,
  lb: Label,
  drawing: Partial<LabelDrawing> = {},
): Promise<void> {
  const sheetIndex = drawing.sheetIndex ?? 0;
  const pxPerCm = drawing.pxPerCm ?? currentPxPerCm();
  const run = drawing.run ?? newRasterRun();
  ctx.save();
  try {
    const rotation = readNumber(lb.rotation, 0);
    if (rotation) {
      const x = readNumber(lb.x, 0);
      const y = readNumber(lb.y, 0);
      ctx.translate(x, y);
      ctx.rotate((rotation * Math.PI) / 180);
      ctx.translate(-x, -y);
    }
    switch (lb.type) {
      case "num":
        await drawLineLabel(ctx, lb, seriesNumberText(lb, sheetIndex));
        break;
      case "text":
        await drawLineLabel(ctx, lb, textLineOnSheet(lb, sheetIndex));
        break;
      case "statictext":
        await drawStaticText(ctx, lb, pxPerCm);
        break;
      case "image":
        await drawImageLabel(ctx, lb, pxPerCm, run);
        break;
      case "barcode":
        drawBarcodeOnCanvas(ctx, barcodeTextOnSheet(lb, sheetIndex), lb);
        break;
      case "qr":
        drawQROnCanvas(ctx, qrTextOnSheet(lb, sheetIndex), lb);
        break;
      default:
        break; // a type this design does not know draws nothing
    }
  } finally {
    ctx.restore();
  }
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

    if (includeBg) {
      const bgImage = doc.bgImage;
      const pdf = doc.pdfDoc as PdfDocument | null;
      let background: CanvasImageSource | null = null;
      if (pdf && doc.pdfCurrentPage) {
        background = await pdfBackground(pdf, doc.pdfCurrentPage, width, run);
      }
      background ??= bgImage;
      if (background) ctx.drawImage(background, 0, 0, pageW, pageH);
    }

    for (const lb of labels) {
      await drawLabelOnCanvas(ctx, lb, { sheetIndex, pxPerCm, run });
    }
    return canvas;
  } catch (error) {
    freeSurface(canvas);
    run.sheet = null;
    throw error;
  }
}
