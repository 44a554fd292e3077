// The one selected label: selecting from the page, the list or an action, and clearing the selection.
import { selectLabelId } from "../document/changes.ts";

/** Resize handles inside label elements (the fixed-text corner and the four image corners). */
export const HANDLE_SELECTOR = ".resize-handle";

/**
 * Selects the label with `id`, or clears the selection with null; the surface, the list, the panel
 * and the status bar follow the announced change.
 */
export function selectLabel(id: number | null): void {
  selectLabelId(id);
}

/** Clears the selection when a click lands on the bare work area or the page surface. */
export function canvasAreaClick(e: Event): void {
  const target = e.target as Element | null;
  if (!target) return;
  if (target.id === "canvas-area" || target.id === "canvas-wrapper" || target.id === "bg-canvas") {
    selectLabel(null);
  }
}
