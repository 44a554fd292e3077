// The one selected label: selecting from the page, the list or an action, and clearing the selection.
import { doc, findLabel } from "../document/state.ts";
import { refreshListSelection } from "./label-list.ts";
import { renderProps } from "./props.ts";
import { setSelectionText } from "./screen.ts";

/** Resize handles inside label elements (the fixed-text corner and the four image corners). */
export const HANDLE_SELECTOR = ".resize-handle";
const LABEL_SELECTOR = ".label-tag";

function labelElement(id: number | null): HTMLElement | null {
  return id === null ? null : document.getElementById("lbl-" + id);
}

function setHandlesVisible(root: ParentNode, visible: boolean): void {
  root.querySelectorAll<HTMLElement>(HANDLE_SELECTOR).forEach((h) => {
    h.style.display = visible ? "" : "none";
  });
}

/** Selects the label with `id`, or clears the selection with null, and redraws what shows it. */
export function selectLabel(id: number | null): void {
  const wrapper = document.getElementById("canvas-wrapper") ?? document;
  setHandlesVisible(wrapper, false);
  // The element of a label made by this very action (a duplicate) is created after the selection.
  setTimeout(() => {
    if (doc.selectedId !== id) return;
    const el = labelElement(id);
    if (el) setHandlesVisible(el, true);
  }, 0);

  doc.selectedId = id;
  refreshListSelection();
  renderProps();

  wrapper.querySelectorAll<HTMLElement>(LABEL_SELECTOR + ".selected").forEach((el) => {
    el.classList.remove("selected");
  });
  labelElement(id)?.classList.add("selected");

  const lb = findLabel(id);
  setSelectionText(lb ? String(lb.name ?? "") : "Sin selección");
}

/** Clears the selection when a click lands on the bare work area or the page surface. */
export function canvasAreaClick(e: Event): void {
  const target = e.target as Element | null;
  if (!target) return;
  if (target.id === "canvas-area" || target.id === "canvas-wrapper" || target.id === "bg-canvas") {
    selectLabel(null);
  }
}
