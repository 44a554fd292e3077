// The PDF page renderer, loaded on first use so that the main program stays small; shared with the export.
import type * as Pdfjs from "pdfjs-dist";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { pdfRenderScale } from "./picture-rules.ts";

export type PdfDocument = PDFDocumentProxy;

/** The worker is served from the store beside the main document, never from the internet. */
export const PDF_WORKER_FILE = "pdf.worker.min.mjs";

let loading: Promise<typeof Pdfjs> | null = null;

/** The renderer, told where its worker comes from before its first use. */
export function loadPdfRenderer(): Promise<typeof Pdfjs> {
  if (!loading) {
    loading = import("pdfjs-dist").then((pdfjs) => {
      pdfjs.GlobalWorkerOptions.workerSrc = new URL(PDF_WORKER_FILE, document.baseURI).href;
      return pdfjs;
    });
    // A failed load (a missing chunk) is retried on the next use instead of failing for the whole run.
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

/** Opens a PDF document from a file's bytes. */
export async function openPdfDocument(bytes: ArrayBuffer): Promise<PdfDocument> {
  const pdfjs = await loadPdfRenderer();
  const task = pdfjs.getDocument({
    data: new Uint8Array(bytes),
    // Fonts with embedded programs are drawn without evaluating code built from the file.
    isEvalSupported: false,
  });
  return task.promise;
}

/**
 * Renders page `pageNum` (from 1) at `scale` pixels per PDF point into a new canvas of the
 * viewport's size; the exact (possibly fractional) viewport size comes back beside it, because the
 * page takes that size.
 */
export async function renderPdfPageToCanvas(
  doc: PdfDocument,
  pageNum: number,
  scale: number,
  maxPixels = Infinity,
): Promise<{
  canvas: HTMLCanvasElement;
  width: number;
  height: number;
  widthPt: number;
  heightPt: number;
}> {
  const page = await doc.getPage(pageNum);
  try {
    const atOne = page.getViewport({ scale: 1 });
    // A huge page is rendered at a lower scale rather than into a surface the web view refuses.
    const viewport = page.getViewport({
      scale: pdfRenderScale(atOne.width, atOne.height, scale, maxPixels),
    });
    const canvas = document.createElement("canvas");
    // A canvas holds whole pixels: a fractional viewport size is cut, as the canvas itself would.
    canvas.width = Math.floor(viewport.width);
    canvas.height = Math.floor(viewport.height);
    await page.render({ canvas, viewport }).promise;
    return {
      canvas,
      width: viewport.width,
      height: viewport.height,
      widthPt: atOne.width,
      heightPt: atOne.height,
    };
  } finally {
    page.cleanup();
  }
}
