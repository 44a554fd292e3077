// The selected labels: selecting from the page, the list or an action, a rectangle dragged over the
// empty page, and clearing the selection.
import { selectLabelId, selectLabelIds } from "../document/changes.ts";
import { doc, selectedIds } from "../document/state.ts";
import { flushViews } from "../document/listeners.ts";
import { rectsMeet, type ScreenRect } from "./rules.ts";

/** Resize handles inside label elements (the fixed-text corner and the four image corners). */
export const HANDLE_SELECTOR = ".resize-handle";

/** Screen px the pointer must travel before a press on the empty page becomes a rectangle. */
const MARQUEE_START_PX = 3;

/**
 * Selects the label with `id`, or clears the selection with null; the surface, the list, the panel
 * and the status bar follow the announced change.
 */
export function selectLabel(id: number | null): void {
  selectLabelId(id);
}

/** Whether a press or click landed on the bare work area or the page surface, not on a label. */
function onEmptyArea(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return !!el && (el.id === "canvas-area" || el.id === "canvas-wrapper" || el.id === "bg-canvas");
}

/** Set by a rectangle selection, so that the click its release makes does not clear it again. */
let marqueeJustEnded = false;

/** Clears the selection when a click lands on the bare work area or the page surface. */
export function canvasAreaClick(e: Event): void {
  if (marqueeJustEnded) {
    marqueeJustEnded = false;
    return;
  }
  if (onEmptyArea(e.target)) selectLabel(null);
}

function rectOf(a: { x: number; y: number }, b: { x: number; y: number }): ScreenRect {
  return {
    left: Math.min(a.x, b.x),
    top: Math.min(a.y, b.y),
    right: Math.max(a.x, b.x),
    bottom: Math.max(a.y, b.y),
  };
}

/** The labels whose elements the screen rectangle touches, in drawing order. */
function labelsIn(rect: ScreenRect): number[] {
  flushViews();
  return doc.labels
    .filter((lb) => {
      const el = document.getElementById("lbl-" + lb.id);
      return el !== null && rectsMeet(rect, el.getBoundingClientRect());
    })
    .map((lb) => lb.id);
}

/**
 * A press on the empty page that moves draws a rectangle; on release the labels it touches are
 * selected (added to the selection with Shift or Ctrl).
 */
function onPress(e: MouseEvent): void {
  if (e.button !== 0 || !onEmptyArea(e.target)) return;
  const start = { x: e.clientX, y: e.clientY };
  const adding = e.shiftKey || e.ctrlKey || e.metaKey;
  const kept = adding ? selectedIds() : [];
  let box: HTMLElement | null = null;
  const onMove = (m: MouseEvent) => {
    const rect = rectOf(start, { x: m.clientX, y: m.clientY });
    if (!box) {
      if (rect.right - rect.left < MARQUEE_START_PX && rect.bottom - rect.top < MARQUEE_START_PX) {
        return;
      }
      box = document.createElement("div");
      box.id = "selection-marquee";
      document.body.appendChild(box);
    }
    Object.assign(box.style, {
      left: rect.left + "px",
      top: rect.top + "px",
      width: rect.right - rect.left + "px",
      height: rect.bottom - rect.top + "px",
    });
  };
  const onUp = (u: MouseEvent) => {
    if (u.button !== 0) return;
    window.removeEventListener("mousemove", onMove, true);
    window.removeEventListener("mouseup", onUp, true);
    if (!box) return;
    box.remove();
    marqueeJustEnded = true;
    // The click of this release may land elsewhere (off the page): it must not keep the flag.
    setTimeout(() => (marqueeJustEnded = false), 0);
    const touched = labelsIn(rectOf(start, { x: u.clientX, y: u.clientY }));
    const ids = [...kept, ...touched.filter((id) => !kept.includes(id))];
    selectLabelIds(ids, touched.length ? touched[touched.length - 1] : undefined);
  };
  window.addEventListener("mousemove", onMove, true);
  window.addEventListener("mouseup", onUp, true);
  // No text of the page gets selected while the rectangle is drawn.
  e.preventDefault();
}

/** Lets a rectangle dragged over the empty page select the labels it touches. */
export function installRectangleSelection(): void {
  window.addEventListener("mousedown", onPress);
}
