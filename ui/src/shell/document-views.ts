// The main screen's parts that show the document: page-size fields, project badge and name field,
// undo buttons, PDF page bar, empty-state notice and the status bar's selection and messages.
import { showPagePreset, showPageSizeFields } from "../document/page.ts";
import { doc, findLabel, selectedIds } from "../document/state.ts";
import { wholeDesign, type ChangeRecord } from "../document/change-record.ts";
import { subscribeView } from "../document/listeners.ts";
import { mmToPx, pageSizeMmFromField } from "../document/units.ts";
import { onLabelDrawingProgress } from "../surface/surface.ts";
import { hideLoading, showLoading } from "./loading.ts";
import { showProjectNameField, updateProjectBadge } from "./project-badge.ts";
import { setEmptyStateVisible, setPdfNavVisible, setUndoButtons } from "./screen.ts";
import { setStatusInfo, setStatusSel } from "./status.ts";

const NO_SELECTION = "Sin selección";

function selectionShown(r: ChangeRecord): boolean {
  const shown = doc.selectedId;
  return (
    r.selection !== null ||
    wholeDesign(r) ||
    r.cause === "undo" ||
    r.cause === "redo" ||
    r.removed.length > 0 ||
    (shown !== null && (r.updated.get(shown)?.keys.includes("name") ?? false))
  );
}

/** Whether the page-size fields, as typed, already give the page (an entry of 150.7 stays so). */
function fieldsShowPage(): boolean {
  const typed = (id: string, fallback: number) =>
    mmToPx(
      pageSizeMmFromField(
        (document.getElementById(id) as HTMLInputElement | null)?.value ?? "",
        fallback,
      ),
    );
  return typed("canvas-w", 210) === doc.canvasW && typed("canvas-h", 297) === doc.canvasH;
}

/**
 * Whether the empty-state notice shows after the records: a new, loaded, undone or redone design
 * shows it when it has no labels; an added label or a background hides it; a background removed
 * from a design without labels shows it again. A deletion leaves it as it is.
 */
function emptyStateAfter(records: readonly ChangeRecord[]): boolean | null {
  let visible: boolean | null = null;
  for (const r of records) {
    if (wholeDesign(r) || r.cause === "undo" || r.cause === "redo" || r.order !== null) {
      visible = doc.labels.length === 0;
    } else if (r.added.length > 0 || r.background?.to) {
      visible = false;
    } else if (r.background && doc.labels.length === 0) {
      visible = true;
    }
  }
  return visible;
}

function showDocument(records: readonly ChangeRecord[]): void {
  const whole = records.some(wholeDesign);
  if (whole || (records.some((r) => r.page !== null) && !fieldsShowPage())) {
    showPageSizeFields(doc.canvasW, doc.canvasH);
  }
  if (whole || records.some((r) => r.page !== null)) showPagePreset(doc.canvasW, doc.canvasH);
  // A record's background is a plain picture: the PDF page bar goes with the PDF file.
  if (whole || records.some((r) => r.pdf !== null)) setPdfNavVisible(doc.pdfDoc !== null);
  // A name being typed shows in its own field; the badge follows on the next save or load.
  if (records.some((r) => r.projectShown || (r.project !== null && !r.nameTyped))) {
    showProjectNameField(doc.currentProjectName);
    updateProjectBadge(doc.currentProjectName);
  }
  if (whole || records.some((r) => r.history)) {
    setUndoButtons(doc.undoStack.length > 0, doc.redoStack.length > 0);
  }
  const empty = emptyStateAfter(records);
  if (empty !== null) setEmptyStateVisible(empty);
  if (records.some(selectionShown)) {
    const lb = findLabel(doc.selectedId);
    const count = selectedIds().length;
    setStatusSel(
      count > 1 ? count + " etiquetas seleccionadas" : lb ? String(lb.name ?? "") : NO_SELECTION,
    );
  }
  for (const r of records) for (const text of r.notices) setStatusInfo(text);
}

subscribeView(showDocument);

onLabelDrawingProgress((drawn, total) => {
  if (drawn >= total) return hideLoading();
  const count = (n: number) => n.toLocaleString("es-AR");
  showLoading(`Cargando el diseño: ${count(drawn)} de ${count(total)} etiquetas…`);
});
