// The change record: what one transaction of the document store changed, as the history, autosave
// and the views receive it. Plain data, with the questions its readers ask of it.
import type { Label } from "./label.ts";
import type { SheetRepeat } from "../repeat/sheet-repeat.ts";

/** A PDF file opened as the background source; its concrete type belongs to the PDF renderer. */
export type PdfDocument = {
  numPages: number;
  getPage(n: number): Promise<unknown>;
  destroy?(): unknown;
};

/** The PDF file whose page is the background, with the page shown (from 1) and its page count. */
export interface PdfSource {
  readonly doc: PdfDocument | null;
  readonly currentPage: number;
  readonly totalPages: number;
}

/**
 * The background: its stored text (a data URL) and the picture drawn from it. A picture read from a
 * record is decoded later; the decoded picture is kept beside it (`backgroundImage`), not in it.
 */
export interface BackgroundPicture {
  readonly dataURL: string | null;
  readonly image: CanvasImageSource | null;
  readonly naturalW: number;
  readonly naturalH: number;
}

export interface PageSize {
  /** Page width and height in page px (96 per inch); fractional only after a PDF page background. */
  readonly canvasW: number;
  readonly canvasH: number;
}

export interface ProjectIdentity {
  readonly name: string;
  /** Full path of the current project file as the host returned it, or null. */
  readonly filePath: string | null;
}

export interface SelectionState {
  /** The label the properties panel shows, or null. */
  readonly selectedId: number | null;
  /** Every selected label (the shown one among them); empty when nothing is selected. */
  readonly ids: readonly number[];
}

export interface Change<T> {
  readonly from: T;
  readonly to: T;
}

/** A label with its place in the drawing order (the list before a removal, after an addition). */
export interface PlacedLabel {
  readonly label: Label;
  readonly index: number;
}

/** A label whose fields changed, as it was and as it is, and which fields differ. */
export interface UpdatedLabel {
  readonly from: Label;
  readonly to: Label;
  readonly keys: readonly string[];
}

/**
 * Why a transaction ran. "action" is an edit by the user (the default); "load" and "new" replace the
 * whole design and are no edit; "import" replaces it with an export file, an edit its current file
 * is to hold; "signed-out" empties it without an edit.
 */
export type Cause = "action" | "undo" | "redo" | "load" | "import" | "new" | "signed-out";

/**
 * How an edit joins the undo history. "own": one step of its own, even while a lasting action (a
 * drag) is open; "plain": one step, or part of the lasting actions open; "join": part of the newest
 * step (the late end of an action, such as a template's background arriving); "none": no step.
 */
export type StepKind = "plain" | "own" | "join" | "none";

/** What one transaction changed. */
export interface ChangeRecord {
  readonly cause: Cause;
  readonly step: StepKind;
  /** Labels added, in ascending `index` (their places in the list after). */
  readonly added: readonly PlacedLabel[];
  /** Labels removed, in ascending `index` (their places in the list before). */
  readonly removed: readonly PlacedLabel[];
  readonly updated: ReadonlyMap<number, UpdatedLabel>;
  /** The ids in drawing order before and after, when the labels kept did not keep their order. */
  readonly order: Change<readonly number[]> | null;
  readonly page: Change<PageSize> | null;
  readonly background: Change<BackgroundPicture | null> | null;
  readonly repeat: Change<SheetRepeat | null> | null;
  readonly pdf: Change<PdfSource> | null;
  readonly project: Change<ProjectIdentity> | null;
  readonly selection: Change<SelectionState> | null;
  /** The design's version before and after (see `designVersion`); equal when the design stayed. */
  readonly version: Change<number>;
  /** The project name changed as the user types it in the name field (the badge keeps its text). */
  readonly nameTyped: boolean;
  /** The project's name is to be shown again in the badge and the name field, changed or not. */
  readonly projectShown: boolean;
  /** A save made a file current (the file may lack changes made while its dialog was up). */
  readonly saved: boolean;
  /** A file was opened in place of the design. */
  readonly opened: boolean;
  /** The undo or redo history changed. */
  readonly history: boolean;
  /** The background's picture finished decoding: drawn now, the design itself unchanged. */
  readonly decoded: boolean;
  /** Messages about the document for the status bar. */
  readonly notices: readonly string[];
}

/** Whether a record changed the design as saved: autosave writes it. A load is no edit. */
export function isEdit(record: ChangeRecord): boolean {
  if (record.cause === "load" || record.cause === "new" || record.cause === "signed-out") {
    return false;
  }
  return record.cause === "import" || record.version.from !== record.version.to;
}

/** Whether the whole design was put in place (loaded, started anew, emptied): every view redraws. */
export function wholeDesign(record: ChangeRecord): boolean {
  return (
    record.cause === "load" ||
    record.cause === "new" ||
    record.cause === "import" ||
    record.cause === "signed-out"
  );
}

/** Whether the record replaced the labels wholesale or reordered them. */
export function replacesLabels(record: ChangeRecord): boolean {
  return record.order !== null || wholeDesign(record);
}

/** Whether the design (labels, page, background, repeat) may differ after the record. */
export function designChanged(record: ChangeRecord): boolean {
  return record.version.from !== record.version.to || wholeDesign(record);
}

/** Whether `id` was added, changed or removed by one of the records. */
export function touchesLabel(records: readonly ChangeRecord[], id: number): boolean {
  return records.some(
    (r) =>
      r.updated.has(id) ||
      r.added.some((p) => p.label.id === id) ||
      r.removed.some((p) => p.label.id === id),
  );
}
