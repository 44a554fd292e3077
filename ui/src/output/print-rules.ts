// Rules of a print run without a page: the values of a run, the page order, progress texts and the print document.
import { pxToMm } from "../document/units.ts";

export const NO_LABELS_ALERT = "Agrega al menos una etiqueta primero.";
export const POPUP_REFUSED_ALERT = "Permitir ventanas emergentes para imprimir.";
/** Shown when building the pages fails on something unforeseen, followed by the reason. */
export const PRINT_ERROR_PREFIX = "No se pudo preparar la impresión: ";

/** The progress text is refreshed, and the page given a chance to paint it, every this many pages. */
export const PROGRESS_EVERY_PAGES = 10;
/** Pauses of the print window before it calls print: without pictures, and after the last one. */
export const PRINT_DELAY_NO_IMAGES_MS = 200;
export const PRINT_DELAY_AFTER_IMAGES_MS = 250;

/** The fields of the print settings dialog, as typed. */
export interface PrintFields {
  from: string;
  to: string;
  copies: string;
  printBg: string;
}

/** The values of one run, read when "Imprimir" is pressed. */
export interface PrintRun {
  firstSheet: number;
  lastSheet: number;
  copies: number;
  withBackground: boolean;
  /** Pages the run builds: every sheet of the range once per copy; 0 for an empty range. */
  totalPages: number;
}

/** The whole-number reading of a field; `fallback` when it is empty, not a number or 0. */
export function readWholeNumber(text: string, fallback: number): number {
  const n = parseInt(String(text ?? "").trim(), 10);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

export function readPrintRun(fields: PrintFields): PrintRun {
  const firstSheet = readWholeNumber(fields.from, 1);
  const lastSheet = readWholeNumber(fields.to, 100);
  const copies = readWholeNumber(fields.copies, 1);
  // A range that ends before it starts, or copies below zero, make no page at all; the count says so
  // rather than announcing a negative number of pages.
  const totalPages = Math.max(0, lastSheet - firstSheet + 1) * Math.max(0, copies);
  return { firstSheet, lastSheet, copies, withBackground: fields.printBg === "1", totalPages };
}

/** One printed page: the sheet it shows and its place in the run. */
export interface PrintPage {
  /** 1-based page count within the run. */
  count: number;
  sheetNumber: number;
  /** sheetNumber − 1: the index the content rules take. */
  sheetIndex: number;
  /** 1-based copy of the sheet. */
  copy: number;
}

/** The pages of a run in order: ascending sheets, the copies of one sheet next to each other. */
export function* printPages(run: PrintRun): Generator<PrintPage> {
  let count = 0;
  for (let sheetNumber = run.firstSheet; sheetNumber <= run.lastSheet; sheetNumber++) {
    for (let copy = 1; copy <= run.copies; copy++) {
      count++;
      yield { count, sheetNumber, sheetIndex: sheetNumber - 1, copy };
    }
  }
}

export function startText(totalPages: number): string {
  return `Generando ${totalPages} página(s)…`;
}

/** The overlay text before page `count`, or null when the count is not a multiple of ten. */
export function progressText(count: number, totalPages: number): string | null {
  return count % PROGRESS_EVERY_PAGES === 0 ? `Generando página ${count} / ${totalPages}…` : null;
}

/** Text for the print document's markup: every character markup could take as its own is escaped. */
export function escapeText(text: string): string {
  return String(text).replace(/[&<>\r]/g, (c) => ESCAPES[c]);
}

/** An attribute value for the print document's markup, to be placed between double quotes. */
export function escapeAttr(text: string): string {
  return String(text).replace(/[&<>"'\r\n\t]/g, (c) => ESCAPES[c]);
}

const ESCAPES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
  // Markup turns a bare carriage return into a line feed; the reference keeps the character as it was.
  "\r": "&#13;",
  "\n": "&#10;",
  "\t": "&#9;",
};

export { embeddedPicture } from "../document/pictures.ts";

/**
 * Pictures up to this size are written into the page that shows them; barcodes and QR codes stay
 * well below it. Larger ones (backgrounds, picture labels) are shared by every page that shows them.
 */
export const INLINE_PICTURE_MAX_CHARS = 32 * 1024;

/**
 * The addresses the print document gives its pictures. A background or picture label repeated on a
 * thousand pages would otherwise be written a thousand times; `share` turns a large picture into a
 * short address of the same picture, made once per picture.
 */
export class PictureSources {
  private readonly shared = new Map<string, string>();

  constructor(private readonly share: (url: string) => string) {}

  src(url: string): string {
    if (url.length <= INLINE_PICTURE_MAX_CHARS) return url;
    let address = this.shared.get(url);
    if (address === undefined) {
      address = this.share(url);
      this.shared.set(url, address);
    }
    return address;
  }
}

/** A length in CSS pixels; anything not a finite number counts as 0. */
export function cssPx(n: number): string {
  return `${Number.isFinite(n) ? n : 0}px`;
}

/** The print document's meta element that tells the host the paper size, "width height" in mm. */
export const PAGE_MM_META = "velumo-page-mm";

/** The paper of a page: its size in page px as whole millimetres, as the page-size fields show it. */
export function printPaperMm(
  pageWidthPx: number,
  pageHeightPx: number,
): { widthMm: number; heightMm: number } {
  const mm = (px: number) => Math.max(1, pxToMm(Number.isFinite(px) ? px : 0));
  return { widthMm: mm(pageWidthPx), heightMm: mm(pageHeightPx) };
}

/**
 * The printed height of a page's box. The web view cuts the document into pages of a whole number of
 * pixels (rounded down), so a box of exactly the paper's height would leave a sliver of less than a
 * pixel for a page of its own; one pixel less (0.26 mm, within any printer's unprintable edge) never does.
 */
function printPageHeight(heightMm: number): string {
  return `calc(${heightMm}mm - 1px)`;
}

/** The print window's own program: once loaded, it waits until each picture has loaded or failed, then prints. */
const PRINT_WINDOW_SCRIPT = `window.addEventListener("load", function () {
  var images = Array.prototype.slice.call(document.images);
  var callPrint = function (delay) { setTimeout(function () { window.print(); }, delay); };
  if (images.length === 0) { callPrint(${PRINT_DELAY_NO_IMAGES_MS}); return; }
  var waiting = images.length;
  images.forEach(function (img) {
    var counted = false;
    var done = function () {
      if (counted) return;
      counted = true;
      if (--waiting === 0) callPrint(${PRINT_DELAY_AFTER_IMAGES_MS});
    };
    if (img.complete) done();
    else { img.addEventListener("load", done); img.addEventListener("error", done); }
  });
});`;

export interface PrintDocumentParts {
  title: string;
  pageWidthPx: number;
  pageHeightPx: number;
  /** The markup of each page, in order. */
  pages: readonly string[];
}

/**
 * The whole print document. Each page prints on a sheet of paper of the page's own size in whole
 * millimetres (the size the design shows), with no margins, never scaled: the `@page` rule says so to
 * the web view, and the host reads the same size from the `velumo-page-mm` meta element to preset the
 * print dialog's paper, so that its default settings print true to size. Labels keep their page-pixel
 * positions (96 per inch); a page's box is cut to the paper's size, so that the fraction of a pixel by
 * which the page's pixels may exceed the millimetres never spills onto a page of its own.
 */
export function printDocument(parts: PrintDocumentParts): string {
  const w = cssPx(parts.pageWidthPx);
  const h = cssPx(parts.pageHeightPx);
  const { widthMm, heightMm } = printPaperMm(parts.pageWidthPx, parts.pageHeightPx);
  const style = `*,*::before,*::after{margin:0;padding:0;box-sizing:border-box}
.page{position:relative;width:${w};height:${h};overflow:hidden;background:#fff;break-after:page;page-break-after:always}
.page:last-of-type{break-after:auto;page-break-after:auto}
.bg,.labels{position:absolute;left:0;top:0;width:${w};height:${h}}
.bg{display:block}
.labels>*{position:absolute;transform-origin:0 0}
.line{white-space:pre}
.box{white-space:pre-wrap;overflow-wrap:anywhere;overflow:hidden}
.frame{overflow:hidden}
.fit{display:block;width:100%;height:100%}
.sym{display:block;background:#fff}
.sym>svg{display:block}
@media screen{html{background:#888}body{padding:20px}.page{margin:0 auto;box-shadow:0 2px 12px rgba(0,0,0,.45)}.page+.page{margin-top:20px}}
@page{size:${widthMm}mm ${heightMm}mm;margin:0}
@media print{html,body{background:#fff}body{padding:0}.page{margin:0;box-shadow:none;width:${widthMm}mm;height:${printPageHeight(heightMm)}}}`;
  return (
    `<!doctype html><html lang="es"><head><meta charset="utf-8"><title>${escapeText(parts.title)}</title>` +
    `<meta name="${PAGE_MM_META}" content="${widthMm} ${heightMm}">` +
    `<style>${style}</style></head><body>` +
    parts.pages.join("") +
    `<script>${PRINT_WINDOW_SCRIPT}</script></body></html>`
  );
}
