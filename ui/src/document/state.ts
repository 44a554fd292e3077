// The one document state of the designer: labels, selection, page size, background and project name.
// Other modules read and change it through `doc` and the functions below; views redraw from it.
import type { Label } from "./label.ts";
import { largestLabelId } from "./label.ts";
import type { LoadedDocument } from "./record.ts";
import type { SheetRepeat } from "../content/repeat.ts";

/** A PDF file opened as the background source; its concrete type belongs to the PDF renderer. */
export type PdfDocument = {
  numPages: number;
  getPage(n: number): Promise<unknown>;
  destroy?(): unknown;
};

export const DEFAULT_PROJECT_NAME = "Sin título";
/** A4 portrait in page px: mmToPx(210) × mmToPx(297). */
export const DEFAULT_CANVAS_W = 794;
export const DEFAULT_CANVAS_H = 1123;

export interface DocumentState {
  /** The labels in drawing order (a later label covers an earlier one). */
  labels: Label[];
  /** Id of the selected label, or null. */
  selectedId: number | null;
  /** Last id handed out; a new label takes labelCounter + 1. */
  labelCounter: number;
  /** Page width in page px (96 per inch); fractional only after a PDF page background. */
  canvasW: number;
  /** Page height in page px. */
  canvasH: number;
  /** The decoded background picture (image, rendered PDF page, template), or null. */
  bgImage: CanvasImageSource | null;
  /** Pixel size of bgImage; 0 without one. */
  bgNaturalW: number;
  bgNaturalH: number;
  /** The background as a data URL (PNG at page size, or as read from a record); null without one. */
  bgDataURL: string | null;
  /** The PDF file whose page is the background, or null. */
  pdfDoc: PdfDocument | null;
  /** 1-based page of pdfDoc shown, and its page count. */
  pdfCurrentPage: number;
  pdfTotalPages: number;
  /** Undo checkpoints (snapshot texts), newest last. */
  undoStack: string[];
  /** Undone states (snapshot texts), newest last. */
  redoStack: string[];
  /** Name of the open project. */
  currentProjectName: string;
  /** The repeat of one ticket across the sheet, or null when the page is one design. */
  repeat: SheetRepeat | null;
  /** Full path of the current project file as the host returned it, or null. */
  currentFilePath: string | null;
}

function startValues(): DocumentState {
  return {
    labels: [],
    selectedId: null,
    labelCounter: 0,
    canvasW: DEFAULT_CANVAS_W,
    canvasH: DEFAULT_CANVAS_H,
    bgImage: null,
    bgNaturalW: 0,
    bgNaturalH: 0,
    bgDataURL: null,
    pdfDoc: null,
    pdfCurrentPage: 1,
    pdfTotalPages: 1,
    undoStack: [],
    redoStack: [],
    currentProjectName: DEFAULT_PROJECT_NAME,
    repeat: null,
    currentFilePath: null,
  };
}

/** The document state. One object, so that every module sees the same values. */
export const doc: DocumentState = startValues();

/** Puts every field back to its start value (an empty A4 page, nothing selected, no background). */
export function resetDocumentState(): void {
  Object.assign(doc, startValues());
}

/** Hands out the next label id. */
export function nextLabelId(): number {
  doc.labelCounter += 1;
  return doc.labelCounter;
}

/** Raises labelCounter to cover every id in `labels`, so that no id in use is handed out again. */
export function coverLabelIds(labels: readonly Label[]): void {
  doc.labelCounter = Math.max(doc.labelCounter, largestLabelId(labels));
}

/** The label with `id`, or undefined. */
export function findLabel(id: number | null | undefined): Label | undefined {
  if (id === null || id === undefined) return undefined;
  return doc.labels.find((lb) => lb.id === id);
}

/** The selected label, or undefined. */
export function selectedLabel(): Label | undefined {
  return findLabel(doc.selectedId);
}

/** Forgets the background picture and the PDF document behind it. */
export function forgetBackground(): void {
  doc.bgImage = null;
  doc.bgNaturalW = 0;
  doc.bgNaturalH = 0;
  doc.bgDataURL = null;
  forgetPdf();
}

/** Forgets the PDF document (its page, if drawn, stays as a plain picture). */
export function forgetPdf(): void {
  doc.pdfDoc = null;
  doc.pdfCurrentPage = 1;
  doc.pdfTotalPages = 1;
}

/**
 * Puts what a project record holds into the document: labels, page, name and the background's
 * source, which is not decoded here. The undo history and any PDF file behind a background go.
 */
export function takeLoadedDocument(loaded: LoadedDocument): void {
  doc.labels = loaded.labels;
  doc.labelCounter = loaded.labelCounter;
  doc.canvasW = loaded.canvasW;
  doc.canvasH = loaded.canvasH;
  doc.currentProjectName = loaded.name;
  doc.repeat = loaded.repeat;
  doc.undoStack = [];
  doc.redoStack = [];
  forgetPdf();
  doc.bgImage = null;
  doc.bgNaturalW = 0;
  doc.bgNaturalH = 0;
  doc.bgDataURL = loaded.bgSource;
}
