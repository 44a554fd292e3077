// Turning the open document into its project record and a project record into the open document.
import { embeddedPicture } from "./pictures.ts";
import { keepStoredSource } from "../background/stored-source.ts";
import { dataURLToBlob, decodePictureBlob } from "../background/picture-load.ts";
import { buildProjectRecord, readProjectRecord, type ProjectRecord } from "./record.ts";
import { doc, findLabel, takeLoadedDocument } from "./state.ts";
import { announce, changeDocument } from "./store.ts";

/** The project record of the open document: a fresh object, timestamped now. */
export function getProjectData(): ProjectRecord {
  return buildProjectRecord(doc, Date.now());
}

/**
 * Replaces the whole document by a project record. A record that cannot be loaded throws before
 * anything is replaced, so the open document stays as it was. The returned promise settles once
 * the stored background, if any, has been decoded and drawn (callers need not wait for it). A
 * record `imported` into the open project is an edit, which autosave writes to the current file;
 * any other load is not.
 */
export function applyProjectData(proj: unknown, imported = false): Promise<void> {
  const loaded = readProjectRecord(proj);

  changeDocument(() => {
    // A background read from a record is always a plain picture, never a PDF page; the PDF file
    // behind an earlier background is released with its renderer resources.
    const previousPdf = doc.pdfDoc;
    takeLoadedDocument(loaded);
    if (previousPdf?.destroy) void Promise.resolve(previousPdf.destroy()).catch(() => undefined);

    // A selected label the record also holds stays selected.
    if (doc.selectedId !== null && !findLabel(doc.selectedId)) doc.selectedId = null;
    // Until the stored picture is decoded (or without one) the page is white with its labels.
    announce(imported ? { type: "loaded", imported } : { type: "loaded" });
    // The record's name is the project's name now.
    announce({ type: "project" });
  });

  return loaded.bgSource ? drawStoredBackground(loaded.bgSource) : Promise.resolve();
}

/**
 * Decodes the record's background and draws it stretched over the page. A later background (another
 * record, a picture, a removal) supersedes it: a late decode is then dropped. A picture that cannot
 * be decoded leaves the page white with its labels; the stored text is kept as it came, so saving
 * again loses nothing of the record.
 */
async function drawStoredBackground(source: string): Promise<void> {
  const stillCurrent = () => doc.bgDataURL === source && doc.bgImage === null;
  try {
    const img = await decodeStoredBackground(source);
    if (!stillCurrent()) return;
    doc.bgImage = img;
    doc.bgNaturalW = img.naturalWidth;
    doc.bgNaturalH = img.naturalHeight;
    // Label elements sit above the page surface and are already drawn: only the page changes.
    announce({ type: "background", stored: true });
  } catch (error) {
    console.warn("Fondo del proyecto:", error);
    if (stillCurrent()) {
      announce({
        type: "notice",
        text: "No se pudo leer el fondo del proyecto: la página queda en blanco",
      });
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
