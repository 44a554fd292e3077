// Moving labels and resizing their boxes with the pointer; the window follows the pointer until release.
import { boxHeightCm, boxWidthCm, type Label } from "../document/label.ts";
import { currentPxPerCm } from "../document/page.ts";
import { selectLabelIds, setLabelFields, transact } from "../document/changes.ts";
import { findLabel, isSelected, selectedIds } from "../document/state.ts";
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
import { boundsOf } from "./align-rules.ts";
import { drawnBox, linesFor, showGuides, snapDragged } from "./snap.ts";
import { beginUndoStep } from "./undo.ts";

/**
 * What a press started: applied on every pointer movement, finished on release. The element follows
 * the pointer within the same event. A move is written to the document at every movement; a
 * resize, whose element would be drawn again whole, is written once on release.
 */
interface Gesture {
  move(dxPx: number, dyPx: number, e: MouseEvent): void;
  /** Called on release, before the action's undo step is recorded. */
  end?(): void;
}

/**
 * Screen px per page px. Pointer movements arrive in screen px; dividing by the scale the page is
 * shown at keeps a dragged label or edge under the pointer at any zoom.
 */
function displayScale(): number {
  return appliedScale(getCanvasZoom()) || 1;
}

/** Follows the pointer from a press to its release, in page px relative to the press. */
function track(press: MouseEvent, gesture: Gesture, onStill?: () => void): void {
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
    gesture.end?.();
    // The whole gesture is one undo step; a press without a movement changed nothing and leaves
    // none (its element stays as it is, for a double click).
    step.finish();
    if (!moved) onStill?.();
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
}

/** Moves the pressed label and every other selected one with it. */
function dragGesture(pressed: Label, ids: readonly number[]): Gesture {
  const moving = ids
    .map((id) => ({ lb: findLabel(id), el: document.getElementById("lbl-" + id) }))
    .filter((m): m is { lb: Label; el: HTMLElement } => m.lb !== undefined && m.el !== null)
    .map((m) => ({ ...m, x0: Number(m.lb.x) || 0, y0: Number(m.lb.y) || 0 }));
  // The moved labels snap as one box to the page, the other labels and the grid.
  const boxes = moving.map((m) => drawnBox(m.lb.id)).filter((b) => b !== null);
  const bounds = boxes.length > 0 ? boundsOf(boxes.map((b, i) => ({ id: i, ...b }))) : null;
  const lines = bounds ? linesFor(new Set(moving.map((m) => m.lb.id))) : null;
  const scale = displayScale();
  return {
    end: () => showGuides(null, null),
    move(rawDx, rawDy, e) {
      let dx = rawDx;
      let dy = rawDy;
      if (bounds && lines && !e.altKey) {
        const snapped = snapDragged(
          { ...bounds, x: bounds.x + dx, y: bounds.y + dy },
          lines,
          scale,
        );
        dx = snapped.x - bounds.x;
        dy = snapped.y - bounds.y;
      } else {
        showGuides(null, null);
      }
      transact(() => {
        for (const m of moving) setLabelFields(m.lb.id, { x: m.x0 + dx, y: m.y0 + dy });
      });
      for (const m of moving) {
        const now = findLabel(m.lb.id);
        if (now) positionLabelEl(m.el, now);
      }
      const at = findLabel(pressed.id) ?? pressed;
      setPosText(positionReadout(Number(at.x) || 0, Number(at.y) || 0));
    },
  };
}

function staticResizeGesture(el: HTMLElement, lb: Label): Gesture {
  const pxPerCm = currentPxPerCm();
  // An unset height (0, following the text) is taken as 0: the first movement fixes a height.
  const start = { boxW: boxWidthCm(lb), boxH: Number(lb.boxH) || 0 };
  let size: { boxW: number; boxH: number } | null = null;
  // The dragged corner snaps like a moved label's edges, from where the resize measures it.
  const corner = {
    x: (Number(lb.x) || 0) + start.boxW * pxPerCm,
    y: (Number(lb.y) || 0) + start.boxH * pxPerCm,
  };
  const lines = linesFor(new Set([lb.id]));
  const scale = displayScale();
  return {
    end: () => {
      showGuides(null, null);
      if (size) setLabelFields(lb.id, size);
    },
    move(rawDx, rawDy, e) {
      let dx = rawDx;
      let dy = rawDy;
      if (!e.altKey) {
        const at = { x: corner.x + dx, y: corner.y + dy, w: 0, h: 0 };
        const snapped = snapDragged(at, lines, scale);
        dx += snapped.x - at.x;
        dy += snapped.y - at.y;
      } else {
        showGuides(null, null);
      }
      const box = resizeStaticBox(start, dx / pxPerCm, dy / pxPerCm);
      size = { boxW: box.boxW, boxH: box.boxH };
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
  let placed: { boxW: number; boxH: number; x: number; y: number } | null = null;
  return {
    end: () => {
      if (placed) setLabelFields(lb.id, placed);
    },
    move(dx, dy, e) {
      const box = resizeImageBox(corner, start, dx / pxPerCm, dy / pxPerCm, e.shiftKey, pxPerCm);
      placed = { boxW: box.boxW, boxH: box.boxH, x: box.x, y: box.y };
      el.style.width = box.boxW * pxPerCm + "px";
      el.style.height = box.boxH * pxPerCm + "px";
      positionLabelEl(el, { ...lb, x: box.x, y: box.y });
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
    if (gesture) track(e, gesture);
    return;
  }
  if (e.shiftKey || e.ctrlKey || e.metaKey) {
    // Shift or Ctrl adds the label to the selection, or takes a selected one out of it.
    const chosen = selectedIds();
    if (isSelected(lb.id)) {
      selectLabelIds(chosen.filter((id) => id !== lb.id));
      return;
    }
    selectLabelIds([...chosen, lb.id], lb.id);
  } else if (isSelected(lb.id) && selectedIds().length > 1) {
    // Pressing one of several selected labels moves them all; a click without a movement
    // selects that label alone.
    selectLabelIds(selectedIds(), lb.id);
    const ids = selectedIds();
    track(e, dragGesture(lb, ids), () => selectLabel(lb.id));
    return;
  } else {
    selectLabel(lb.id);
  }
  const ids = selectedIds();
  track(e, dragGesture(lb, ids));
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
