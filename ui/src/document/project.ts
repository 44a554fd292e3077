// Turning the open document into its project record and a project record into the open document.
import { renderLabelList } from "../editing/label-list.ts";
import { renderProps } from "../editing/props.ts";
import { setEmptyStateVisible, setPdfNavVisible, setUndoButtons } from "../shell/screen.ts";
import { showProjectNameField, updateProjectBadge } from "../shell/project-badge.ts";
import { setStatusInfo, setStatusSel } from "../shell/status.ts";
import { renderLabels } from "../surface/surface.ts";
import { paintPage, refreshPageSurface, showPageSizeFields } from "./page.ts";
import { loadEmbeddedPicture } from "./pictures.ts";
import { buildProjectRecord, readProjectRecord, type ProjectRecord } from "./record.ts";
import { doc, findLabel, takeLoadedDocument } from "./state.ts";

/** The project record of the open document: a fresh object, timestamped now. */
export function getProjectData(): ProjectRecord {
  return buildProjectRecord(doc, Date.now());
}

/**
 * Replaces the whole document by a project record. A record that cannot be loaded throws before
 * anything is replaced, so the open document stays as it was. The returned promise settles once
 * the stored background, if any, has been decoded and drawn (callers need not wait for it).
 */
export function applyProjectData(proj: unknown): Promise<void> {
  const loaded = readProjectRecord(proj);
  // A background read from a record is always a plain picture, never a PDF page; the PDF file
  // behind an earlier background is released with its renderer resources.
  const previousPdf = doc.pdfDoc;
  takeLoadedDocument(loaded);
  if (previousPdf?.destroy) void Promise.resolve(previousPdf.destroy()).catch(() => undefined);

  showPageSizeFields(doc.canvasW, doc.canvasH);
  showProjectNameField(doc.currentProjectName);
  updateProjectBadge(doc.currentProjectName);
  setUndoButtons(false, false);
  setPdfNavVisible(false);

  // Until the stored picture is decoded (or without one) the page is white with its labels.
  refreshPageSurface();
  renderLabels();

  setEmptyStateVisible(doc.labels.length === 0);

  if (doc.selectedId !== null && !findLabel(doc.selectedId)) {
    doc.selectedId = null;
    setStatusSel("Sin selección");
  }
  renderLabelList();
  renderProps();

  return loaded.bgSource ? drawStoredBackground(loaded.bgSource) : Promise.resolve();
}

/**
 * Decodes the record's background and draws it stretched over the page. A later background (another
 * record, a picture, a removal) supersedes it: a late decode is then dropped. A picture that cannot
 * be decoded leaves the page white with its labels; the stored text is kept as it came, so saving
 * again loses nothing of the record.
 */
async function drawStoredBackground(source: string): Promise<void> {
  const img = await loadEmbeddedPicture(source);
  if (doc.bgDataURL !== source || doc.bgImage !== null) return;
  if (!img) {
    setStatusInfo("No se pudo leer el fondo del proyecto: la página queda en blanco");
    return;
  }
  doc.bgImage = img;
  doc.bgNaturalW = img.naturalWidth;
  doc.bgNaturalH = img.naturalHeight;
  // Label elements sit above the page surface and are already drawn: only the page changes.
  paintPage();
}
