// Makes the shell's and the document model's operations, and the document state, reachable by name.
import { expose } from "../expose.ts";
import { MM_TO_PX, mmToPx, pxToMm } from "../document/units.ts";
import { typeLabel } from "../document/label.ts";
import { applyCanvasPreset, resizeCanvas } from "../document/page.ts";
import { applyProjectData, getProjectData } from "../document/project.ts";
import { doc, type DocumentState } from "../document/state.ts";
import { hideLoading, showLoading } from "./loading.ts";
import { updateProjectBadge } from "./project-badge.ts";
import { adjustZoom, getCanvasZoom, resetZoom, setZoom, zoomToFit } from "./zoom.ts";
import { ZOOM_MAX, ZOOM_MIN, ZOOM_STEP } from "./zoom-rules.ts";

/**
 * The state variables are reachable through the page's global scope by name, always live; writing
 * one writes the document state, so nothing can hold a stale copy under the same name.
 */
function exposeStateVariables(): void {
  const names = Object.keys(doc) as (keyof DocumentState)[];
  for (const name of names) {
    Object.defineProperty(window, name, {
      configurable: true,
      enumerable: true,
      get: () => doc[name],
      set: (v: unknown) => {
        (doc as unknown as Record<string, unknown>)[name] = v;
      },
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
