// Moving labels and resizing their boxes with the pointer; the window follows the pointer until release.
import { boxHeightCm, boxWidthCm, type Label } from "../document/label.ts";
import { currentPxPerCm } from "../document/page.ts";
import { labelChanged } from "../document/changes.ts";
import { findLabel } from "../document/state.ts";
import { changeDocument } from "../document/store.ts";
import { getCanvasZoom } from "../shell/zoom.ts";
import { appliedScale } from "../shell/zoom-rules.ts";
import { onLabelElementCreated, positionLabelEl } from "../surface/surface.ts";
import {
  isCorner,
  positionReadout,
  resizeImageBox,
  resizeStaticBox,
  sizeReadout,
} from "./geometry.ts";
import { isEditingInPlace, startInPlaceEditing } from "./inplace.ts";
import { setPosText } from "./screen.ts";
import { selectLabel } from "./selection.ts";
import { beginUndoStep } from "./undo.ts";

/** What a press started: applied on every pointer movement, finished on release. */
interface Gesture {
  move(dxPx: number, dyPx: number, e: MouseEvent): void;
  /** The fields it changes, or null when the label must be drawn again whole. */
  keys: string[] | null;
}

/**
 * Screen px per page px. Pointer movements arrive in screen px; dividing by the scale the page is
 * shown at keeps a dragged label or edge under the pointer at any zoom.
 */
function displayScale(): number {
  return appliedScale(getCanvasZoom()) || 1;
}

/** Follows the pointer from a press to its release, in page px relative to the press. */
function track(press: MouseEvent, labelId: number, gesture: Gesture): void {
  const startX = press.clientX;
  const startY = press.clientY;
  const scale = displayScale();
  const step = beginUndoStep();
  // Bubble listeners on the window run after the work area's pointer readout, so the gesture's
  // readout is the one left in the status bar.
  let moved = false;
  const onMove = (e: MouseEvent) => {
    moved = true;
    gesture.move((e.clientX - startX) / scale, (e.clientY - startY) / scale, e);
  };
  const onUp = (e: MouseEvent) => {
    if (e.button !== 0) return;
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", onUp);
    // The element followed the pointer directly; the release announces the change once. A press
    // without a movement changed nothing (and its element must stay as it is for a double click).
    changeDocument(() => {
      if (moved) for (const key of gesture.keys ?? [null]) labelChanged(labelId, key);
      step.finish();
    });
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
}

function dragGesture(el: HTMLElement, lb: Label): Gesture {
  const x0 = Number(lb.x) || 0;
  const y0 = Number(lb.y) || 0;
  return {
    keys: ["x", "y"],
    move(dx, dy) {
      lb.x = x0 + dx;
      lb.y = y0 + dy;
      positionLabelEl(el, lb);
      setPosText(positionReadout(lb.x, lb.y));
    },
  };
}

function staticResizeGesture(el: HTMLElement, lb: Label): Gesture {
  const pxPerCm = currentPxPerCm();
  // An unset height (0, following the text) is taken as 0: the first movement fixes a height.
  const start = { boxW: boxWidthCm(lb), boxH: Number(lb.boxH) || 0 };
  return {
    keys: null,
    move(dx, dy) {
      const box = resizeStaticBox(start, dx / pxPerCm, dy / pxPerCm);
      lb.boxW = box.boxW;
      lb.boxH = box.boxH;
      el.style.width = box.boxW * pxPerCm + "px";
      el.style.height = box.boxH * pxPerCm + "px";
      setPosText(sizeReadout(box.boxW, box.boxH));
    },
  };
}

function imageResizeGesture(el: HTMLElement, lb: Label, corner: string): Gesture | null {
  if (!isCorner(corner)) return null;
  const pxPerCm = currentPxPerCm();
  const start = {
    boxW: boxWidthCm(lb),
    boxH: boxHeightCm(lb),
    x: Number(lb.x) || 0,
    y: Number(lb.y) || 0,
  };
  return {
    keys: null,
    move(dx, dy, e) {
      const box = resizeImageBox(corner, start, dx / pxPerCm, dy / pxPerCm, e.shiftKey, pxPerCm);
      lb.boxW = box.boxW;
      lb.boxH = box.boxH;
      lb.x = box.x;
      lb.y = box.y;
      el.style.width = box.boxW * pxPerCm + "px";
      el.style.height = box.boxH * pxPerCm + "px";
      positionLabelEl(el, lb);
      setPosText(sizeReadout(box.boxW, box.boxH));
    },
  };
}

function labelIdOf(el: HTMLElement): number {
  return Number(el.id.replace(/^lbl-/, ""));
}

function onLabelPress(el: HTMLElement, e: MouseEvent): void {
  if (e.button !== 0) return;
  // While a fixed text is edited in place, presses inside it place the caret.
  if (isEditingInPlace(el)) return;
  const lb = findLabel(labelIdOf(el));
  if (!lb) return;
  e.stopPropagation();
  const handle = (e.target as Element | null)?.closest<HTMLElement>(".resize-handle");
  if (handle && el.contains(handle)) {
    const gesture =
      lb.type === "image"
        ? imageResizeGesture(el, lb, handle.dataset.corner ?? "")
        : lb.type === "statictext"
          ? staticResizeGesture(el, lb)
          : null;
    if (gesture) track(e, lb.id, gesture);
    return;
  }
  selectLabel(lb.id);
  track(e, lb.id, dragGesture(el, lb));
}

/** Connects dragging, handle resizing and (for fixed text) in-place editing to a label element. */
export function makeDraggable(el: HTMLElement, lb: Label): void {
  el.addEventListener("mousedown", (e) => onLabelPress(el, e));
  if (lb.type === "statictext") {
    el.addEventListener("dblclick", (e) => {
      if ((e.target as Element | null)?.closest(".resize-handle")) return;
      startInPlaceEditing(el, labelIdOf(el));
    });
  }
}

/** Makes every label element created from now on draggable. */
export function installPointerEditing(): void {
  onLabelElementCreated(makeDraggable);
}
