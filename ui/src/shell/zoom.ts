// Zoom of the work area: the buttons, the zoom field, Ctrl+wheel and Ctrl+key shortcuts.
import {
  RULER_PX,
  ZOOM_STEP,
  appliedScale,
  clampZoom,
  fitZoom,
  zoomFromEntry,
  zoomPercentText,
} from "./zoom-rules.ts";

/** Display scale of the page; a view setting only, never part of the project record. */
let canvasZoom = 1.0;

export function getCanvasZoom(): number {
  return canvasZoom;
}

function zoomField(): HTMLInputElement | null {
  return document.getElementById("zoom-display") as HTMLInputElement | null;
}

/**
 * The page holder is scaled with a transform, which does not change its layout size; its margins
 * take up the difference so that the work area scrolls over the page as it is shown.
 */
function fitScrollExtent(): void {
  const wrapper = document.getElementById("canvas-wrapper");
  if (!wrapper) return;
  const scale = appliedScale(canvasZoom);
  const w = wrapper.offsetWidth;
  const h = wrapper.offsetHeight;
  wrapper.style.marginRight = w * (scale - 1) + "px";
  wrapper.style.marginBottom = h * (scale - 1) + "px";
  // The rulers stand out above and left of the page: room grows with them beyond the area's padding.
  const rulerRoom = Math.max(0, RULER_PX * (scale - 1));
  wrapper.style.marginLeft = rulerRoom + "px";
  wrapper.style.marginTop = rulerRoom + "px";
}

/** Sets the display scale, limited to 20 %..400 %; a value that is not a number keeps the zoom. */
export function setZoom(z: number): void {
  const value = Number(z);
  if (Number.isFinite(value)) canvasZoom = clampZoom(value);
  const wrapper = document.getElementById("canvas-wrapper");
  if (wrapper) wrapper.style.transform = "scale(" + appliedScale(canvasZoom) + ")";
  fitScrollExtent();
  const field = zoomField();
  if (field) field.value = zoomPercentText(canvasZoom);
}

/** Zooms so the whole page shows in the work area. */
export function zoomToFit(): void {
  const area = document.getElementById("canvas-area");
  const wrapper = document.getElementById("canvas-wrapper");
  if (!area || !wrapper) return;
  setZoom(fitZoom(area.clientWidth, area.clientHeight, wrapper.offsetWidth, wrapper.offsetHeight));
  area.scrollTo({ left: 0, top: 0 });
}

export function adjustZoom(delta: number): void {
  setZoom(canvasZoom + Number(delta));
}

export function resetZoom(): void {
  setZoom(1.0);
}

/** Applies the zoom field's entry; an entry that is not a number puts the current zoom back. */
function applyZoomField(): void {
  const field = zoomField();
  if (!field) return;
  const z = zoomFromEntry(field.value);
  if (z === null) setZoom(canvasZoom);
  else setZoom(z);
}

function isZoomModifier(e: KeyboardEvent | WheelEvent): boolean {
  return e.ctrlKey || e.metaKey;
}

/** Connects the zoom field, the wheel and the keys, and starts at 100 %. */
export function installZoom(): void {
  const field = zoomField();
  if (field) {
    field.addEventListener("change", applyZoomField);
    field.addEventListener("keydown", (e) => {
      if (e.key === "Enter") applyZoomField();
    });
  }

  // Ctrl+wheel zooms over the work area only, and is consumed everywhere so the window never zooms.
  window.addEventListener(
    "wheel",
    (e) => {
      if (!isZoomModifier(e)) return;
      e.preventDefault();
      const area = document.getElementById("canvas-area");
      if (area && e.target instanceof Node && area.contains(e.target)) {
        adjustZoom(e.deltaY < 0 ? ZOOM_STEP : -ZOOM_STEP);
      }
    },
    { passive: false, capture: true },
  );

  // Captured at the window, so the keys act wherever the focus is, fields included.
  window.addEventListener(
    "keydown",
    (e) => {
      if (!isZoomModifier(e) || e.altKey) return;
      let handled = true;
      if (e.key === "=" || e.key === "+") adjustZoom(ZOOM_STEP);
      else if (e.key === "-") adjustZoom(-ZOOM_STEP);
      else if (e.key === "0") resetZoom();
      else handled = false;
      if (handled) e.preventDefault();
    },
    { capture: true },
  );

  const wrapper = document.getElementById("canvas-wrapper");
  if (wrapper && typeof ResizeObserver !== "undefined") {
    new ResizeObserver(fitScrollExtent).observe(wrapper);
  }
  setZoom(1.0);
}
