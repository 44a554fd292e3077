// The operations that change the document, as the tools, dialogs and commands call them. Each is
// one transaction of the store (or part of the caller's), and its change record says what it did.
import type { SheetRepeat } from "../repeat/sheet-repeat.ts";
import type { BackgroundPicture, PdfSource } from "./change-record.ts";
import type { Label } from "./label.ts";
import { DEFAULT_CANVAS_H, DEFAULT_CANVAS_W } from "./start.ts";
import { findLabel, selectedIds } from "./state.ts";
import {
  addNotice,
  background,
  backgroundDecoded,
  deleteLabelIds,
  insertLabels,
  labelCounter,
  markHistoryChanged,
  markNameTyped,
  markOpened,
  markProjectShown,
  markSaved,
  patchLabel,
  pdf,
  replaceLabelList,
  selection,
  transact,
  writeBackground,
  writeLabelCounter,
  writePage,
  writePdf,
  writeProject,
  writeRepeat,
  writeSelection,
} from "./store.ts";

export { transact } from "./store.ts";

/** Sets field `key` of the label with `id` to `val`; an unknown id does nothing. */
export function setLabelField(id: number, key: string, val: unknown): void {
  patchLabel(id, { [key]: val });
}

/** Sets several fields of the label with `id` at once (a move, a resize). */
export function setLabelFields(id: number, fields: Readonly<Record<string, unknown>>): void {
  patchLabel(id, fields);
}

/** Hands out the next label id. */
export function nextLabelId(): number {
  const id = labelCounter() + 1;
  writeLabelCounter(id);
  return id;
}

/** Sets the id counter: the next label takes `n` + 1 (a template numbers its labels from 1). */
export function setLabelCounter(n: number): void {
  writeLabelCounter(n);
}

/** Appends labels at the top of the drawing order. */
export function appendLabels(added: readonly Label[]): void {
  insertLabels(added);
}

/** Removes the label with `id`; a selected one is unselected first. */
export function removeLabel(id: number): void {
  removeLabels([id]);
}

/** Removes the labels with `ids`; the selection lets go of them first. */
export function removeLabels(ids: readonly number[]): void {
  const gone = new Set(ids.filter((id) => findLabel(id)));
  if (gone.size === 0) return;
  transact(() => {
    const chosen = selectedIds();
    if (chosen.some((id) => gone.has(id))) {
      const shown = selection().selectedId;
      selectLabelIds(
        chosen.filter((id) => !gone.has(id)),
        shown !== null && gone.has(shown) ? null : undefined,
      );
    }
    deleteLabelIds(gone);
  });
}

/** Puts `next` in place of every label (a template's labels). */
export function replaceLabels(next: readonly Label[]): void {
  replaceLabelList(next);
}

/** Selects the label with `id`, or nothing with null. */
export function selectLabelId(id: number | null): void {
  writeSelection(id, id === null ? [] : [id]);
}

/**
 * Selects the labels with `ids`; `primary` (by default the one shown now when it stays selected,
 * else the last of them; null to drop the shown one) is the one the properties panel shows.
 */
export function selectLabelIds(ids: readonly number[], primary?: number | null): void {
  const known = ids.filter((id) => findLabel(id));
  let shown = primary === undefined ? selection().selectedId : primary;
  if (shown === null || !known.includes(shown)) {
    shown = known.length ? known[known.length - 1] : null;
  }
  writeSelection(shown, shown === null ? [] : known);
}

/** Sets the page size in page px. */
export function setPageSize(widthPx: number, heightPx: number): void {
  writePage(widthPx, heightPx);
}

/** Sets the repeat of one ticket across the sheet, or none. */
export function setRepeat(r: SheetRepeat | null): void {
  writeRepeat(r);
}

/** Releases the PDF file behind a background once it is no longer the source. */
function releasePdf(previous: PdfSource["doc"]): void {
  if (previous?.destroy) void Promise.resolve(previous.destroy()).catch(() => undefined);
}

/**
 * Makes a picture the background, over a page of `pageSize` when given. A PDF file behind the
 * earlier background is let go, unless `pdfSource` names the one this picture is a page of.
 */
export function setBackground(
  picture: BackgroundPicture,
  pageSize?: { width: number; height: number },
  pdfSource?: PdfSource,
): void {
  transact(() => {
    const previous = pdf().doc;
    writePdf(pdfSource ?? { doc: null, currentPage: 1, totalPages: 1 });
    if (previous !== (pdfSource?.doc ?? null)) releasePdf(previous);
    writeBackground(picture);
    if (pageSize) writePage(pageSize.width, pageSize.height);
  });
}

/** Sets the PDF file whose page is the background, and the page shown. */
export function setPdfSource(source: PdfSource): void {
  writePdf(source);
}

/** Removes the background and the PDF file behind it; the page keeps its size. */
export function clearBackground(): void {
  transact(() => {
    const previous = pdf().doc;
    writePdf({ doc: null, currentPage: 1, totalPages: 1 });
    releasePdf(previous);
    writeBackground(null);
  });
}

/** The picture of the background read from a record has been decoded (no edit: drawn now). */
export function storedBackgroundDecoded(
  bg: BackgroundPicture,
  image: CanvasImageSource,
  naturalW: number,
  naturalH: number,
): void {
  backgroundDecoded(bg, image, naturalW, naturalH);
}

/** A message about the document for the status bar (a background that cannot be read). */
export function documentNotice(text: string): void {
  addNotice(text);
}

/** Sets the project's name (and, when given, its current file); `opened` when a file was opened. */
export function setProjectIdentity(name: string, filePath?: string | null, opened = false): void {
  transact(() => {
    writeProject(filePath === undefined ? { name } : { name, filePath });
    markProjectShown();
    if (opened) markOpened();
  });
}

/** The project's name as typed in the name field (the badge keeps its text until a save or load). */
export function setTypedProjectName(name: string): void {
  transact(() => {
    writeProject({ name });
    markNameTyped();
  });
}

/** Sets or clears the current project file; the design and its name stay. */
export function setCurrentFile(filePath: string | null): void {
  writeProject({ filePath });
}

/**
 * A save made `path` the design's current file. The file holds the design as the save found it;
 * autosave writes what changed since.
 */
export function setSavedFile(path: string): void {
  transact(() => {
    writeProject({ filePath: path });
    markSaved();
  });
}

/** Tells the views that the undo or redo history changed (its buttons follow). */
export function historyChanged(): void {
  markHistoryChanged();
}

export interface EmptyDesignOptions {
  /** The page starts over at the start size (A4); otherwise it keeps its size. */
  startPage?: boolean;
  /** Ids are handed out from 1 again. */
  restartIds?: boolean;
  /** The background stays (a template puts its own in place once its picture arrives). */
  keepBackground?: boolean;
}

/**
 * Empties the design: no labels, no selection, no repeat and, unless kept, no background and no PDF
 * file behind it. The one way a design is emptied: a new project, a sign-out and a template all
 * come here, inside a transaction that says why.
 */
export function emptyDesign(options: EmptyDesignOptions = {}): void {
  transact(() => {
    replaceLabelList([]);
    writeSelection(null, []);
    writeRepeat(null);
    if (!options.keepBackground && (background() !== null || pdf().doc !== null)) {
      clearBackground();
    }
    if (options.startPage) writePage(DEFAULT_CANVAS_W, DEFAULT_CANVAS_H);
    if (options.restartIds) writeLabelCounter(0);
  });
}
