// Makes the shell's and the document model's operations, and the document state, reachable by name.
import { expose } from "../expose.ts";
import { MM_TO_PX, mmToPx, pxToMm } from "../document/units.ts";
import { typeLabel } from "../document/label.ts";
import { applyCanvasPreset, resizeCanvas } from "../document/page.ts";
import { applyProjectData, getProjectData } from "../document/project.ts";
import {
  clearBackground,
  replaceLabels,
  selectLabelId,
  selectLabelIds,
  setBackground,
  setCurrentFile,
  setLabelCounter,
  setPageSize,
  setPdfSource,
  setProjectIdentity,
  setRepeat,
} from "../document/changes.ts";
import type { Label } from "../document/label.ts";
import { doc, STATE_NAMES, type DocumentState } from "../document/state.ts";
import type { SheetRepeat } from "../repeat/sheet-repeat.ts";
import { hideLoading, showLoading } from "./loading.ts";
import { updateProjectBadge } from "./project-badge.ts";
import { adjustZoom, getCanvasZoom, resetZoom, setZoom, zoomToFit } from "./zoom.ts";
import { ZOOM_MAX, ZOOM_MIN, ZOOM_STEP } from "./zoom-rules.ts";

/** The background with one of its values replaced, as the global names write it. */
function withBackground(
  change: Partial<Record<"image" | "naturalW" | "naturalH", unknown>> & {
    dataURL?: unknown;
  },
): void {
  const next = {
    image: (change.image !== undefined ? change.image : doc.bgImage) as CanvasImageSource | null,
    naturalW: Number(change.naturalW ?? doc.bgNaturalW),
    naturalH: Number(change.naturalH ?? doc.bgNaturalH),
    dataURL: (change.dataURL !== undefined ? change.dataURL : doc.bgDataURL) as string | null,
  };
  if (next.image === null && next.dataURL === null) clearBackground();
  else setBackground(next, undefined, pdfNow());
}

function pdfNow() {
  return { doc: doc.pdfDoc, currentPage: doc.pdfCurrentPage, totalPages: doc.pdfTotalPages };
}

/** How a global name writes the document: always through the store's operations. */
const WRITERS: Partial<Record<keyof DocumentState, (v: unknown) => void>> = {
  labels: (v) => replaceLabels(Array.isArray(v) ? (v as Label[]) : []),
  selectedId: (v) => selectLabelId(v === null ? null : Number(v)),
  selection: (v) => selectLabelIds(Array.isArray(v) ? v.map(Number) : []),
  labelCounter: (v) => setLabelCounter(Number(v)),
  canvasW: (v) => setPageSize(Number(v), doc.canvasH),
  canvasH: (v) => setPageSize(doc.canvasW, Number(v)),
  bgImage: (v) => withBackground({ image: v }),
  bgNaturalW: (v) => withBackground({ naturalW: v }),
  bgNaturalH: (v) => withBackground({ naturalH: v }),
  bgDataURL: (v) => withBackground({ dataURL: v }),
  pdfDoc: (v) => setPdfSource({ ...pdfNow(), doc: v as DocumentState["pdfDoc"] }),
  pdfCurrentPage: (v) => setPdfSource({ ...pdfNow(), currentPage: Number(v) }),
  pdfTotalPages: (v) => setPdfSource({ ...pdfNow(), totalPages: Number(v) }),
  currentProjectName: (v) => setProjectIdentity(String(v)),
  currentFilePath: (v) => setCurrentFile(v === null ? null : String(v)),
  repeat: (v) => setRepeat((v ?? null) as SheetRepeat | null),
};

/**
 * The state variables are reachable through the page's global scope by name, always live; writing
 * one runs the store's operation for it, so that the views and autosave hear of it too.
 */
function exposeStateVariables(): void {
  for (const name of STATE_NAMES) {
    const write = WRITERS[name];
    Object.defineProperty(window, name, {
      configurable: true,
      enumerable: true,
      get: () => doc[name],
      ...(write ? { set: write } : {}),
    });
  }
  Object.defineProperty(window, "canvasZoom", { configurable: true, get: getCanvasZoom });
}

export function exposeShell(): void {
  expose({
    MM_TO_PX,
    mmToPx,
    pxToMm,
    typeLabel,
    applyCanvasPreset,
    resizeCanvas,
    getProjectData,
    applyProjectData,
    showLoading,
    hideLoading,
    updateProjectBadge,
    setZoom,
    adjustZoom,
    zoomToFit,
    resetZoom,
    ZOOM_MIN,
    ZOOM_MAX,
    ZOOM_STEP,
  });
  exposeStateVariables();
}
