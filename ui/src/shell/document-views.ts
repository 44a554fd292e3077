// The main screen's parts that show the document: page-size fields, project badge and name field,
// undo buttons, PDF page bar, empty-state notice and the status bar's selection and messages.
import { showPagePreset, showPageSizeFields } from "../document/page.ts";
import { doc, findLabel, selectedIds } from "../document/state.ts";
import { replacesLabels, subscribeView, type DocChange } from "../document/store.ts";
import { onLabelDrawingProgress } from "../surface/surface.ts";
import { hideLoading, showLoading } from "./loading.ts";
import { showProjectNameField, updateProjectBadge } from "./project-badge.ts";
import { setEmptyStateVisible, setPdfNavVisible, setUndoButtons } from "./screen.ts";
import { setStatusInfo, setStatusSel } from "./status.ts";

const NO_SELECTION = "Sin selección";

function selectionShown(changes: readonly DocChange[]): boolean {
  return changes.some(
    (c) =>
      c.type === "selection" ||
      c.type === "loaded" ||
      c.type === "labels-replaced" ||
      c.type === "labels-removed" ||
      (c.type === "label-changed" && c.id === doc.selectedId && c.key === "name"),
  );
}

function showDocument(changes: readonly DocChange[]): void {
  const loaded = changes.some((c) => c.type === "loaded");
  if (loaded) {
    showPageSizeFields(doc.canvasW, doc.canvasH);
    // A record's background is a plain picture: the PDF page bar goes.
    setPdfNavVisible(doc.pdfDoc !== null);
  }
  if (loaded || changes.some((c) => c.type === "page")) showPagePreset(doc.canvasW, doc.canvasH);
  if (changes.some((c) => c.type === "project")) {
    showProjectNameField(doc.currentProjectName);
    updateProjectBadge(doc.currentProjectName);
  }
  if (loaded || changes.some((c) => c.type === "history")) {
    setUndoButtons(doc.undoStack.length > 0, doc.redoStack.length > 0);
  }
  if (replacesLabels(changes)) setEmptyStateVisible(doc.labels.length === 0);
  else if (changes.some((c) => c.type === "labels-added")) setEmptyStateVisible(false);
  if (selectionShown(changes)) {
    const lb = findLabel(doc.selectedId);
    const count = selectedIds().length;
    setStatusSel(
      count > 1 ? count + " etiquetas seleccionadas" : lb ? String(lb.name ?? "") : NO_SELECTION,
    );
  }
  for (const c of changes) if (c.type === "notice") setStatusInfo(c.text);
}

subscribeView(showDocument);

onLabelDrawingProgress((drawn, total) => {
  if (drawn >= total) return hideLoading();
  const count = (n: number) => n.toLocaleString("es-AR");
  showLoading(`Cargando el diseño: ${count(drawn)} de ${count(total)} etiquetas…`);
});
