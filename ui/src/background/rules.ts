// Pure rules of the page background: which files are PDFs, page choice and the texts shown to the user.

/** A chosen file goes to the PDF loader by its type, or by a ".pdf" name in any letter case. */
export function isPdfFile(file: { type?: string; name?: string }): boolean {
  return file.type === "application/pdf" || /\.pdf$/i.test(file.name ?? "");
}

/** The page `delta` pages away from `current`, or null when there is none to go to. */
export function targetPdfPage(current: number, delta: number, total: number): number | null {
  const target = current + delta;
  return target >= 1 && target <= total ? target : null;
}

/** The page indicator of the PDF page bar. */
export function pdfPageInfoText(page: number, total: number): string {
  return page + " / " + total;
}

/** The status line once a PDF page is the background. */
export function pdfStatusText(page: number, total: number): string {
  return "PDF: pág " + page + "/" + total;
}

/** The loading message while a PDF page renders. */
export function renderingPageText(page: number, total: number): string {
  return "Renderizando página " + page + " de " + total + "…";
}

/** The readable reason of a failure, whatever was thrown. */
export function failureReason(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

export const PDF_OPEN_ERROR = "Error al cargar el PDF: ";
export const PDF_RENDER_ERROR = "Error al renderizar página del PDF: ";
export const PICTURE_ERROR = "No se pudo usar la imagen como fondo: ";

/**
 * Pixels per PDF point of the picture a PDF page background is rendered into: 2 (144 per inch), finer
 * than the page's 96 per inch, so the page on screen and in print stays sharp. The page itself takes
 * the PDF page's printed size.
 */
export const PDF_RENDER_SCALE = 2;
