// The page background: loading pictures and PDF pages, choosing the PDF page, removing and redrawing it.
import { paintPage, showPageSizeFields } from "../document/page.ts";
import { doc, forgetPdf } from "../document/state.ts";
import { expose } from "../expose.ts";
import { triggerAutoSave } from "../projects/autosave.ts";
import { hideLoading, showLoading } from "../shell/loading.ts";
import { setEmptyStateVisible, setPdfNavVisible } from "../shell/screen.ts";
import { setStatusInfo } from "../shell/status.ts";
import { renderLabels, setCanvasSize } from "../surface/surface.ts";
import { openPdfDocument, renderPdfPageToCanvas, type PdfDocument } from "./pdf.ts";
import {
  PDF_OPEN_ERROR,
  PDF_RENDER_ERROR,
  PDF_RENDER_SCALE,
  PICTURE_ERROR,
  failureReason,
  isPdfFile,
  pdfPageInfoText,
  pdfStatusText,
  renderingPageText,
  targetPdfPage,
} from "./rules.ts";

/** Reads a file as a data URL. */
function readAsDataURL(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("no se pudo leer el archivo"));
    reader.readAsDataURL(file);
  });
}

/** Decodes a picture from a URL; rejects when it cannot be loaded or decoded. */
function decodePicture(url: string, crossOrigin?: "anonymous"): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    if (crossOrigin) img.crossOrigin = crossOrigin;
    img.onload = () => {
      // A file the browser "loads" but cannot size (an empty SVG) would make a page of 0 × 0.
      if (img.naturalWidth > 0 && img.naturalHeight > 0) resolve(img);
      else reject(new Error("la imagen no tiene tamaño"));
    };
    img.onerror = () => reject(new Error("no se pudo decodificar la imagen"));
    img.src = url;
  });
}

/** Releases a PDF document that is no longer the background source. */
function releasePdf(pdf: PdfDocument | null): void {
  if (!pdf) return;
  void Promise.resolve(pdf.destroy()).catch(() => undefined);
}

/** Forgets the open PDF document and hides its page bar: the background now comes from elsewhere. */
function dropPdf(): void {
  const previous = doc.pdfDoc as PdfDocument | null;
  forgetPdf();
  releasePdf(previous);
  setPdfNavVisible(false);
}

/** The page surface's drawing context; its transform already maps page px to device pixels. */
function pageContext(): CanvasRenderingContext2D | null {
  const canvas = document.getElementById("bg-canvas") as HTMLCanvasElement | null;
  return canvas?.getContext("2d") ?? null;
}

/**
 * `image` drawn stretched over `width` × `height` pixels (no device-pixel scaling), as a PNG data
 * URL. Throws when the browser cannot make a surface that large: it then answers "data:," instead
 * of a picture, which would otherwise be stored as the project's background.
 */
function pngDataURL(image: CanvasImageSource, width: number, height: number): string {
  const surface = document.createElement("canvas");
  surface.width = width;
  surface.height = height;
  try {
    const ctx = surface.getContext("2d");
    if (!ctx) throw new Error(TOO_LARGE);
    ctx.drawImage(image, 0, 0, width, height);
    const url = surface.toDataURL("image/png");
    if (!url.startsWith("data:image/png")) throw new Error(TOO_LARGE);
    return url;
  } finally {
    // Free the backing store now rather than when the collector gets to it: these can be large.
    surface.width = surface.height = 0;
  }
}

const TOO_LARGE = "la imagen es demasiado grande para dibujarla";

/** Redraws the page surface from `bgImage` and remakes `bgDataURL`. */
export function renderBg(): void {
  paintPage();
  doc.bgDataURL = doc.bgImage ? pngDataURL(doc.bgImage, doc.canvasW, doc.canvasH) : null;
}

/** Makes a picture file the background; the page takes the picture's pixel size. */
export async function loadImageFile(file: File): Promise<void> {
  let img: HTMLImageElement;
  try {
    img = await decodePicture(await readAsDataURL(file));
  } catch (error) {
    // A file that is not a picture changes nothing and is not worth a message box.
    console.warn("Fondo: no se pudo leer la imagen", failureReason(error));
    return;
  }
  const width = img.naturalWidth;
  const height = img.naturalHeight;
  let dataURL: string;
  try {
    // The page takes the picture's size, so this is what renderBg would make; made before anything
    // changes, so that a picture too large to draw leaves the design as it was.
    dataURL = pngDataURL(img, width, height);
  } catch (error) {
    alert(PICTURE_ERROR + failureReason(error) + " (" + width + " × " + height + " px)");
    return;
  }
  dropPdf();
  doc.bgImage = img;
  doc.bgNaturalW = width;
  doc.bgNaturalH = height;
  doc.canvasW = width;
  doc.canvasH = height;
  setCanvasSize(doc.canvasW, doc.canvasH);
  showPageSizeFields(doc.canvasW, doc.canvasH);
  setEmptyStateVisible(false);
  paintPage();
  doc.bgDataURL = dataURL;
  renderLabels();
  triggerAutoSave();
}

/**
 * Renders `pageNum` of `pdf` and, only once it has rendered, makes it the background and `pdf` the
 * open document, so that a failure leaves the previous background, page size and document in place.
 */
async function showPdfPage(pdf: PdfDocument, pageNum: number): Promise<boolean> {
  const total = pdf.numPages;
  showLoading(renderingPageText(pageNum, total));
  try {
    const rendering = await renderPdfPageToCanvas(pdf, pageNum, PDF_RENDER_SCALE);
    const { canvas } = rendering;
    const dataURL = pngDataURL(canvas, canvas.width, canvas.height);

    if (doc.pdfDoc !== pdf) releasePdf(doc.pdfDoc as PdfDocument | null);
    doc.pdfDoc = pdf;
    doc.pdfTotalPages = total;
    doc.pdfCurrentPage = pageNum;
    setPdfNavVisible(true);

    doc.canvasW = rendering.width;
    doc.canvasH = rendering.height;
    setCanvasSize(doc.canvasW, doc.canvasH);
    showPageSizeFields(Math.round(doc.canvasW), Math.round(doc.canvasH));
    pageContext()?.drawImage(rendering.canvas, 0, 0);

    doc.bgImage = rendering.canvas;
    doc.bgNaturalW = rendering.canvas.width;
    doc.bgNaturalH = rendering.canvas.height;
    doc.bgDataURL = dataURL;

    const pageInfo = document.getElementById("pdf-page-info");
    if (pageInfo) pageInfo.textContent = pdfPageInfoText(pageNum, total);
    setStatusInfo(pdfStatusText(pageNum, total));
    setEmptyStateVisible(false);
    renderLabels();
    triggerAutoSave();
    return true;
  } catch (error) {
    alert(PDF_RENDER_ERROR + failureReason(error));
    return false;
  } finally {
    hideLoading();
  }
}

/** Opens a PDF file and makes its first page the background. */
export async function loadPDF(file: File): Promise<void> {
  showLoading("Cargando PDF…");
  let pdf: PdfDocument;
  try {
    pdf = await openPdfDocument(await file.arrayBuffer());
  } catch (error) {
    hideLoading();
    alert(PDF_OPEN_ERROR + failureReason(error));
    return;
  }
  if (!(await showPdfPage(pdf, 1))) releasePdf(pdf);
}

/** Renders page `pageNum` (from 1) of the open PDF document and makes it the background. */
export async function renderPDFPage(pageNum: number): Promise<void> {
  const pdf = doc.pdfDoc as PdfDocument | null;
  if (!pdf) return;
  await showPdfPage(pdf, pageNum);
}

/** Moves to the PDF page `delta` pages away, when there is one. */
export async function pdfPageNav(delta: number): Promise<void> {
  if (!doc.pdfDoc) return;
  const target = targetPdfPage(doc.pdfCurrentPage, delta, doc.pdfTotalPages);
  if (target === null) return;
  await renderPDFPage(target);
}

/** Removes the background; the page keeps its size and the labels stay. */
export function clearBg(): void {
  dropPdf();
  doc.bgImage = null;
  doc.bgNaturalW = 0;
  doc.bgNaturalH = 0;
  doc.bgDataURL = null;
  paintPage();
  if (doc.labels.length === 0) setEmptyStateVisible(true);
  setStatusInfo("Sin fondo");
}

/**
 * Makes the picture at `url` the background, stretched over the page as it is; used for template
 * backgrounds. Resolves true once applied, false when the picture could not be loaded (nothing changes).
 */
export async function loadBgFromUrl(url: string): Promise<boolean> {
  let img: HTMLImageElement;
  try {
    img = await decodePicture(url, "anonymous");
  } catch (error) {
    console.warn("Fondo: no se pudo cargar", url, failureReason(error));
    return false;
  }
  let dataURL: string;
  try {
    dataURL = pngDataURL(img, doc.canvasW, doc.canvasH);
  } catch (error) {
    console.warn("Fondo: no se pudo dibujar", url, failureReason(error));
    return false;
  }
  dropPdf();
  doc.bgImage = img;
  doc.bgNaturalW = img.naturalWidth;
  doc.bgNaturalH = img.naturalHeight;
  setEmptyStateVisible(false);
  // renderBg's drawing, with the data URL made before anything changed.
  paintPage();
  doc.bgDataURL = dataURL;
  return true;
}

/** Sends the file chosen in `bg-upload` to the right loader and empties the chooser for the next pick. */
export function handleBgUpload(input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  if (!file) return Promise.resolve();
  input.value = "";
  return isPdfFile(file) ? loadPDF(file) : loadImageFile(file);
}

let chooserConnected = false;

/** Connects the background file chooser; safe to call more than once. */
export function connectBackgroundChooser(): void {
  if (chooserConnected) return;
  chooserConnected = true;
  // Delegated, so it holds whenever the chooser's markup is put in place.
  document.addEventListener("change", (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.id === "bg-upload") {
      void handleBgUpload(target);
    }
  });
}

connectBackgroundChooser();

expose({
  loadImageFile,
  loadPDF,
  renderPDFPage,
  pdfPageNav,
  clearBg,
  renderBg,
  loadBgFromUrl,
});
