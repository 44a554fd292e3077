// The document as the rest of the designer reads it: `doc`, a read-only view of the store, and the
// questions asked of it most (a label by id, the selection). Writes go through the store's
// operations (`changes.ts`); `doc` has no setters, and the records it hands out are frozen.
import type { SheetRepeat } from "../repeat/sheet-repeat.ts";
import type { PdfDocument } from "./change-record.ts";
import { redoSteps, undoSteps, type UndoStep } from "./history.ts";
import type { Label } from "./label.ts";
import * as store from "./store.ts";

export type { PdfDocument } from "./change-record.ts";
export { DEFAULT_CANVAS_H, DEFAULT_CANVAS_W, DEFAULT_PROJECT_NAME } from "./start.ts";

export interface DocumentState {
  /** The labels in drawing order (a later label covers an earlier one). */
  readonly labels: readonly Readonly<Label>[];
  /** Id of the selected label, or null: the one the properties panel shows. */
  readonly selectedId: number | null;
  /** Ids of every selected label; read it through `selectedIds`, which puts them in drawing order. */
  readonly selection: readonly number[];
  /** Last id handed out; a new label takes labelCounter + 1. */
  readonly labelCounter: number;
  /** Page width in page px (96 per inch); fractional only after a PDF page background. */
  readonly canvasW: number;
  /** Page height in page px. */
  readonly canvasH: number;
  /** The decoded background picture (image, rendered PDF page, template), or null. */
  readonly bgImage: CanvasImageSource | null;
  /** Pixel size of bgImage; 0 without one. */
  readonly bgNaturalW: number;
  readonly bgNaturalH: number;
  /** The background as a data URL (PNG at page size, or as read from a record); null without one. */
  readonly bgDataURL: string | null;
  /** The PDF file whose page is the background, or null. */
  readonly pdfDoc: PdfDocument | null;
  /** 1-based page of pdfDoc shown, and its page count. */
  readonly pdfCurrentPage: number;
  readonly pdfTotalPages: number;
  /** Undo steps, newest last. */
  readonly undoStack: readonly UndoStep[];
  /** Undone steps, newest last. */
  readonly redoStack: readonly UndoStep[];
  /** Name of the open project. */
  readonly currentProjectName: string;
  /** The repeat of one ticket across the sheet, or null when the page is one design. */
  readonly repeat: SheetRepeat | null;
  /** Full path of the current project file as the host returned it, or null. */
  readonly currentFilePath: string | null;
}

/** The document state, live: every read gives the store's value at that moment. */
export const doc: DocumentState = Object.freeze({
  get labels() {
    return store.labels();
  },
  get selectedId() {
    return store.selection().selectedId;
  },
  get selection() {
    return store.selection().ids;
  },
  get labelCounter() {
    return store.labelCounter();
  },
  get canvasW() {
    return store.page().canvasW;
  },
  get canvasH() {
    return store.page().canvasH;
  },
  get bgImage() {
    return store.backgroundImage()?.image ?? null;
  },
  get bgNaturalW() {
    return store.backgroundImage()?.naturalW ?? 0;
  },
  get bgNaturalH() {
    return store.backgroundImage()?.naturalH ?? 0;
  },
  get bgDataURL() {
    return store.background()?.dataURL ?? null;
  },
  get pdfDoc() {
    return store.pdf().doc;
  },
  get pdfCurrentPage() {
    return store.pdf().currentPage;
  },
  get pdfTotalPages() {
    return store.pdf().totalPages;
  },
  get undoStack() {
    return undoSteps();
  },
  get redoStack() {
    return redoSteps();
  },
  get currentProjectName() {
    return store.project().name;
  },
  get repeat() {
    return store.repeat();
  },
  get currentFilePath() {
    return store.project().filePath;
  },
});

/** The names of the document state, as the page's global scope offers them. */
export const STATE_NAMES = Object.freeze(
  Object.keys(Object.getOwnPropertyDescriptors(doc)) as (keyof DocumentState)[],
);

/** The label with `id`, or undefined. */
export function findLabel(id: number | null | undefined): Readonly<Label> | undefined {
  if (id === null || id === undefined) return undefined;
  return store.labelById(id);
}

/** The ids of the selected labels in drawing order; empty when nothing is selected. */
export function selectedIds(): number[] {
  const { selectedId, ids } = store.selection();
  if (selectedId === null) return [];
  if (ids.length <= 1) return findLabel(selectedId) ? [selectedId] : [];
  const chosen = new Set(ids);
  return store
    .labels()
    .filter((lb) => chosen.has(lb.id))
    .map((lb) => lb.id);
}

/** Whether the label with `id` is among the selected ones. */
export function isSelected(id: number): boolean {
  const { selectedId, ids } = store.selection();
  return id === selectedId || (selectedId !== null && ids.includes(id));
}

/** The selected label, or undefined. */
export function selectedLabel(): Readonly<Label> | undefined {
  return findLabel(store.selection().selectedId);
}
