// Snapping while labels are dragged: the lines they may snap to, the 5 mm grid shown on demand, and
// the guide lines drawn while a drag is aligned. Alt held lets a label go anywhere.
import { currentPxPerCm } from "../document/page.ts";
import { doc, findLabel } from "../document/state.ts";
import { flushViews } from "../document/listeners.ts";
import { snapBox, snapLines, type SnapBox, type SnapLines, type Snapped } from "./snap-rules.ts";

/** Screen px within which a dragged box snaps, whatever the zoom. */
export const SNAP_TOLERANCE_SCREEN_PX = 6;
/** Grid spacing in mm. */
export const GRID_MM = 5;

const GRID_KEY = "velumo_grid";

function storedGrid(): boolean {
  try {
    return localStorage.getItem(GRID_KEY) === "1";
  } catch {
    return false;
  }
}

let gridShown = storedGrid();

/** The grid spacing in page px while the grid is shown, else null. */
export function gridPx(): number | null {
  return gridShown ? (currentPxPerCm() / 10) * GRID_MM : null;
}

function wrapper(): HTMLElement | null {
  return document.getElementById("canvas-wrapper");
}

/** Draws the grid over the page, or takes it away. */
function showGrid(): void {
  const w = wrapper();
  if (!w) return;
  const px = gridPx();
  w.classList.toggle("grid-on", px !== null);
  if (px !== null) w.style.setProperty("--grid-px", px + "px");
  document.getElementById("btn-grid")?.classList.toggle("active", gridShown);
}

/** Shows or hides the grid (labels snap to it while it shows); the choice is kept between starts. */
export function toggleGrid(): void {
  gridShown = !gridShown;
  try {
    localStorage.setItem(GRID_KEY, gridShown ? "1" : "0");
  } catch {
    // Kept for this session only.
  }
  showGrid();
}

/**
 * A label's box in page px as drawn: the size its drawing was given (which the element's own
 * measures would round to whole pixels, and take its frame into), or else the element's size.
 */
export function drawnBox(id: number): SnapBox | null {
  // A change of this task may not be drawn yet.
  flushViews();
  const lb = findLabel(id);
  const el = document.getElementById("lbl-" + id);
  if (!lb || !el) return null;
  const w = parseFloat(el.style.width);
  const h = parseFloat(el.style.height);
  return {
    x: Number(lb.x) || 0,
    y: Number(lb.y) || 0,
    w: w > 0 ? w : el.offsetWidth,
    h: h > 0 ? h : el.offsetHeight,
  };
}

/** The lines labels other than `moving` offer, with the page's. */
export function linesFor(moving: ReadonlySet<number>): SnapLines {
  const others = doc.labels
    .filter((lb) => !moving.has(lb.id))
    .map((lb) => drawnBox(lb.id))
    .filter((b): b is SnapBox => b !== null);
  return snapLines({ w: doc.canvasW, h: doc.canvasH }, others);
}

/** Where `box` snaps at display scale `scale`, and the guides shown for it. */
export function snapDragged(box: SnapBox, lines: SnapLines, scale: number): Snapped {
  const snapped = snapBox(box, lines, gridPx(), SNAP_TOLERANCE_SCREEN_PX / (scale || 1));
  showGuides(snapped.guideX, snapped.guideY);
  return snapped;
}

function guide(axis: "x" | "y"): HTMLElement | null {
  const w = wrapper();
  if (!w) return null;
  let el = document.getElementById("snap-guide-" + axis);
  if (!el) {
    el = document.createElement("div");
    el.id = "snap-guide-" + axis;
    el.className = "snap-guide snap-guide-" + axis;
    w.appendChild(el);
  }
  return el;
}

/** Shows the guide lines at the given page positions; null hides that axis's guide. */
export function showGuides(x: number | null, y: number | null): void {
  const gx = guide("x");
  const gy = guide("y");
  if (gx) {
    gx.hidden = x === null;
    if (x !== null) gx.style.left = x + "px";
  }
  if (gy) {
    gy.hidden = y === null;
    if (y !== null) gy.style.top = y + "px";
  }
}

/** Puts the grid in place as the page first shows. */
export function installGrid(): void {
  showGrid();
}
