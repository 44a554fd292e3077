// The page background: loading pictures and PDF pages, choosing the PDF page, removing and redrawing it.
import { clearBackground, setBackground, transact } from "../document/changes.ts";
import { paintPage } from "../document/page.ts";
import { doc } from "../document/state.ts";
import { expose } from "../expose.ts";
import { wrapLibraryError } from "../library-words.ts";
import { undoable } from "../editing/undo.ts";
import { hideLoading, showLoading } from "../shell/loading.ts";
import { setEmptyStateVisible } from "../shell/screen.ts";
import { setStatusInfo } from "../shell/status.ts";
import { openPdfDocument, renderPdfPageToCanvas, type PdfDocument } from "./pdf.ts";
import { keepStoredSource, storedSourceOf } from "./stored-source.ts";
import {
  blobToDataURL,
  openPictureFile,
  PictureRefusal,
  storedPictureType,
} from "./picture-load.ts";
import {
  backgroundPageSize,
  fileSizeProblem,
  pdfOpenReason,
  pdfPageSize,
  PDF_RENDER_MAX_PIXELS,
  sniffKind,
  type PictureHeader,
} from "./picture-rules.ts";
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

/** Releases a PDF document that never became the background source. */
function releasePdf(pdf: PdfDocument | null): void {
  if (!pdf) return;
  void Promise.resolve(pdf.destroy()).catch(() => undefined);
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
  const image = doc.bgImage;
  if (!image) return;
  const dataURL = storedSourceOf(image) ?? pngDataURL(image, doc.canvasW, doc.canvasH);
  if (dataURL === doc.bgDataURL) return;
  setBackground({ image, naturalW: doc.bgNaturalW, naturalH: doc.bgNaturalH, dataURL }, undefined, {
    doc: doc.pdfDoc,
    currentPage: doc.pdfCurrentPage,
    totalPages: doc.pdfTotalPages,
  });
}

/** Counts pictures chosen as background: when two decode at once, the last one chosen wins. */
let pictureTurn = 0;

/** Shows why a chosen file was refused or failed; the design stays as it was. */
function refuse(message: string): void {
  alert(message);
}

/** A failure as the user reads it: a refusal's own words, anything else after `prefix`. */
function failureText(prefix: string, error: unknown): string {
  return error instanceof PictureRefusal ? error.message : prefix + failureReason(error);
}

/**
 * Makes a picture file the background. The page takes the picture's physical size when the file
 * records its resolution, else one picture pixel per page px (a huge picture is taken as a scan;
 * see backgroundPageSize). Labels keep their positions. The file is checked before it is decoded,
 * and every refusal or failure says why; the design stays as it was then.
 */
export async function loadImageFile(file: File): Promise<void> {
  const turn = ++pictureTurn;
  const name = file.name || "imagen";
  showLoading("Cargando imagen…");
  let image: HTMLImageElement;
  let header: PictureHeader;
  let dataURL: string;
  try {
    ({ image, header } = await openPictureFile(file, name, true));
    const keptType = storedPictureType(header.kind);
    // PNG and JPEG files are kept as they came: their full resolution, no re-encoding. Other
    // kinds become a PNG of their decoded pixels, which every reader of a record can show.
    dataURL = keptType
      ? await blobToDataURL(file, keptType)
      : pngDataURL(image, image.naturalWidth, image.naturalHeight);
  } catch (error) {
    hideLoading();
    if (turn === pictureTurn) refuse(failureText(PICTURE_ERROR, error));
    return;
  }
  hideLoading();
  if (turn !== pictureTurn) return;
  const width = image.naturalWidth;
  const height = image.naturalHeight;
  // The decoder has turned the picture by its orientation: its resolution turns with it.
  const [dpiX, dpiY] = header.quarterTurn ? [header.dpiY, header.dpiX] : [header.dpiX, header.dpiY];
  const page = backgroundPageSize(width, height, dpiX, dpiY);

  keepStoredSource(image, dataURL);
  // One action: the page and its background change together, as one undo step; the page surface,
  // the labels (whose boxes follow the page width), the rulers and autosave follow it.
  undoable(() => setBackground({ image, naturalW: width, naturalH: height, dataURL }, page));
}

/**
 * Renders `pageNum` of `pdf` and, only once it has rendered, makes it the background and `pdf` the
 * open document, so that a failure leaves the previous background, page size and document in place.
 */
async function showPdfPage(pdf: PdfDocument, pageNum: number): Promise<boolean> {
  const total = pdf.numPages;
  showLoading(renderingPageText(pageNum, total));
  try {
    const rendering = await renderPdfPageToCanvas(
      pdf,
      pageNum,
      PDF_RENDER_SCALE,
      PDF_RENDER_MAX_PIXELS,
    );
    const { canvas } = rendering;
    const dataURL = pngDataURL(canvas, canvas.width, canvas.height);
    // The page takes the PDF page's own size: its points at 72 per inch, in page px at 96.
    const page = pdfPageSize(rendering.widthPt, rendering.heightPt);

    undoable(() =>
      setBackground(
        { image: canvas, naturalW: canvas.width, naturalH: canvas.height, dataURL },
        page,
        { doc: pdf, currentPage: pageNum, totalPages: total },
      ),
    );

    const pageInfo = document.getElementById("pdf-page-info");
    if (pageInfo) pageInfo.textContent = pdfPageInfoText(pageNum, total);
    setStatusInfo(pdfStatusText(pageNum, total));
    return true;
  } catch (error) {
    refuse(
      PDF_RENDER_ERROR + wrapLibraryError("no se pudo dibujar la página", failureReason(error)),
    );
    return false;
  } finally {
    hideLoading();
  }
}

/** Opens a PDF file and makes its first page the background. */
export async function loadPDF(file: File): Promise<void> {
  const sizeProblem = fileSizeProblem(file.name || "PDF", file.size);
  if (sizeProblem) return refuse(sizeProblem);
  showLoading("Cargando PDF…");
  let pdf: PdfDocument;
  try {
    pdf = await openPdfDocument(await file.arrayBuffer());
  } catch (error) {
    hideLoading();
    refuse(PDF_OPEN_ERROR + pdfOpenReason(error));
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
  undoable(clearBackground);
  // Asked for even when there was no background to remove: the notice of an empty page comes back.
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
  // A template's background arrives after the template's own action: it belongs to that step.
  transact(
    () =>
      setBackground({
        image: img,
        naturalW: img.naturalWidth,
        naturalH: img.naturalHeight,
        dataURL,
      }),
    { step: "join" },
  );
  return true;
}

/** Sends the file chosen in `bg-upload` to the right loader and empties the chooser for the next pick. */
/**
 * Sends the file chosen in `bg-upload` to the right loader by what its first bytes say it is, not by
 * its name (a PDF named ".png" is opened as a PDF), and empties the chooser for the next pick.
 */
export async function handleBgUpload(input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  if (!file) return;
  input.value = "";
  let isPdf = isPdfFile(file);
  if (file.size > 0) {
    try {
      const head = new Uint8Array(await file.slice(0, 4096).arrayBuffer());
      const kind = sniffKind(head);
      if (kind !== "unknown") isPdf = kind === "pdf";
    } catch {
      // An unreadable file is refused by the loader it goes to, with its own message.
    }
  }
  return isPdf ? loadPDF(file) : loadImageFile(file);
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
