// Turning the open document into its project record and a project record into the open document.
import { embeddedPicture } from "./pictures.ts";
import { keepStoredSource } from "../background/stored-source.ts";
import { dataURLToBlob, decodePictureBlob } from "../background/picture-load.ts";
import type { BackgroundPicture } from "./change-record.ts";
import {
  buildProjectRecord,
  readProjectRecord,
  type LoadedDocument,
  type ProjectRecord,
} from "./record.ts";
import { setLabelCounter } from "./changes.ts";
import { doc } from "./state.ts";
import {
  addNotice,
  background,
  backgroundDecoded,
  pdf,
  replaceLabelList,
  transact,
  writeBackground,
  writePage,
  writePdf,
  writeProject,
  writeRepeat,
  writeSelection,
} from "./store.ts";

/** The project record of the open document: a fresh object, timestamped now. */
export function getProjectData(): ProjectRecord {
  return buildProjectRecord(doc, Date.now());
}

/**
 * Replaces the whole document by a project record. A record that cannot be loaded throws before
 * anything is replaced, so the open document stays as it was. The returned promise settles once
 * the stored background, if any, has been decoded and drawn (callers need not wait for it). A
 * record `imported` into the open project is an edit, which autosave writes to the current file;
 * any other load is not. Both histories are emptied.
 */
export function applyProjectData(proj: unknown, imported = false): Promise<void> {
  const bg = loadProjectRecord(readProjectRecord(proj), imported);
  const stored = background();
  return bg && stored ? drawStoredBackground(stored) : Promise.resolve();
}

/**
 * Makes a read record the open document in one transaction, its background the stored text not yet
 * decoded (the export command, with no page to draw on, never decodes it). Returns that background.
 */
export function loadProjectRecord(
  loaded: LoadedDocument,
  imported = false,
): BackgroundPicture | null {
  const bg: BackgroundPicture | null = loaded.bgSource
    ? { dataURL: loaded.bgSource, image: null, naturalW: 0, naturalH: 0 }
    : null;

  transact(
    () => {
      // A background read from a record is always a plain picture, never a PDF page; the PDF file
      // behind an earlier background is released with its renderer resources.
      const previousPdf = pdf().doc;
      writePdf({ doc: null, currentPage: 1, totalPages: 1 });
      if (previousPdf?.destroy) void Promise.resolve(previousPdf.destroy()).catch(() => undefined);
      const selected = doc.selectedId;
      replaceLabelList(loaded.labels);
      setLabelCounter(loaded.labelCounter);
      writePage(loaded.canvasW, loaded.canvasH);
      writeRepeat(loaded.repeat);
      writeProject({ name: loaded.name });
      // Until the stored picture is decoded (or without one) the page is white with its labels.
      writeBackground(bg);
      // A selected label the record also holds stays selected.
      const kept = selected !== null && loaded.labels.some((lb) => lb.id === selected);
      writeSelection(kept ? selected : null, kept ? [selected] : []);
    },
    { cause: imported ? "import" : "load", step: "none" },
  );
  return bg;
}

/**
 * Decodes the record's background and draws it stretched over the page. A later background (another
 * record, a picture, a removal) supersedes it: a late decode is then kept for undo but not drawn. A
 * picture that cannot be decoded leaves the page white with its labels; the stored text is kept as
 * it came, so saving again loses nothing of the record.
 */
async function drawStoredBackground(bg: BackgroundPicture): Promise<void> {
  const source = bg.dataURL as string;
  try {
    const img = await decodeStoredBackground(source);
    backgroundDecoded(bg, img, img.naturalWidth, img.naturalHeight);
  } catch (error) {
    console.warn("Fondo del proyecto:", error);
    if (background() === bg) {
      addNotice("No se pudo leer el fondo del proyecto: la página queda en blanco");
    }
  }
}

/**
 * The record's background as a picture that remembers its stored text (so output sends the file's
 * own bytes). Rejects when it cannot be decoded. An address outside the record is never fetched.
 */
export async function decodeStoredBackground(source: string): Promise<HTMLImageElement> {
  let blob: Blob | null = null;
  try {
    blob = embeddedPicture(source) ? dataURLToBlob(source) : null;
  } catch {
    blob = null; // damaged base64
  }
  if (!blob) throw new Error("no es una imagen incluida en el proyecto");
  // Decoded from a Blob: WebKit does not decode data URLs of more than about 64 MiB.
  const img = await decodePictureBlob(blob, "fondo del proyecto");
  keepStoredSource(img, source);
  return img;
}
