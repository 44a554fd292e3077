// The design surface: the page surface at the screen's pixel density and one element per label over it.
import { shapeRects } from "../output/shape-layout.ts";
import "./surface.css";
import type { Label } from "../document/label.ts";
import { boxHeightCm, boxWidthCm } from "../document/label.ts";
import { doc, findLabel, isSelected, selectedIds } from "../document/state.ts";
import {
  changedLabelIds,
  replacesLabels,
  subscribeView,
  type DocChange,
} from "../document/store.ts";
import {
  currentPxPerCm,
  paintPage,
  refreshPageSurface,
  setCanvasSize,
  surfacePixelRatio,
} from "../document/page.ts";
import { selectLabel } from "../editing/selection.ts";
import { expose } from "../expose.ts";
import {
  barcodeTextOnSheet,
  editorText,
  labelPicture,
  qrTextOnSheet,
  readNumber,
} from "../content/values.ts";
import { drawBarcodeInto, drawQRInto, qrSizePx } from "../output/symbols.ts";
import { pictureAddress } from "../document/picture-addresses.ts";

const PAGE_HOLDER_ID = "canvas-wrapper";
const LABEL_CLASS = "label-tag";
/** On a label element of a large design that is drawn but not shown yet. */
const PENDING_CLASS = "label-pending";
const HANDLE_CLASS = "resize-handle";

/** Corners of an image box, each with the cursor that resizes from it. */
const IMAGE_CORNERS = [
  ["nw", "nwse-resize"],
  ["ne", "nesw-resize"],
  ["se", "nwse-resize"],
  ["sw", "nesw-resize"],
] as const;

type LabelElementHook = (el: HTMLElement, lb: Label) => void;
const elementHooks: LabelElementHook[] = [];

/**
 * Registers behaviour to attach to every label element when it is created (pointer dragging, in-place
 * editing), so that the tools that own it need not reach into this module's drawing.
 */
export function onLabelElementCreated(hook: LabelElementHook): void {
  elementHooks.push(hook);
}

function pageHolder(): HTMLElement | null {
  return document.getElementById(PAGE_HOLDER_ID);
}

/** Designs up to this many labels are drawn at once; larger ones frame by frame. */
const LABELS_DRAWN_AT_ONCE = 400;
/** Time given to creating label elements of a large design before the page may draw, in ms. */
const SLICE_BUDGET_MS = 30;
/** A load that takes longer than this shows its progress, in ms. */
const PROGRESS_AFTER_MS = 300;

/**
 * Runs `next` in a task of its own soon: the page draws and answers input in between, but a busy
 * machine that delays frames does not also stretch the work to one slice per frame.
 */
const yieldChannel = typeof MessageChannel === "function" ? new MessageChannel() : null;
const afterYield: (() => void)[] = [];
if (yieldChannel) yieldChannel.port1.onmessage = () => afterYield.shift()?.();
export function yieldThen(next: () => void): void {
  if (!yieldChannel) return void setTimeout(next, 0);
  afterYield.push(next);
  yieldChannel.port2.postMessage(null);
}

/** Counts redraws of every label, so that a newer one stops the frames of an older one. */
let drawTurn = 0;

type ProgressHook = (drawn: number, total: number) => void;
let progressHook: ProgressHook | null = null;

/**
 * Registers what shows the progress of drawing a large design (called with drawn < total while it
 * lasts, and once with drawn === total at the end), so that this module needs no overlay of its own.
 */
export function onLabelDrawingProgress(hook: ProgressHook): void {
  progressHook = hook;
}

/**
 * Removes every label element and creates one per label, in list order (later ones cover earlier).
 * A large design is drawn in slices of a few ms each, so that the page keeps answering, with its
 * progress shown; its labels are shown once all are there, a band of the page at a time from the
 * top: each frame would otherwise paint again every label drawn so far all over the page, and a
 * design took time growing with the square of its labels. The page's `data-loading` is "1" until
 * the last label is shown.
 */
export function renderLabels(): void {
  const holder = pageHolder();
  if (!holder) return;
  const turn = ++drawTurn;
  holder.querySelectorAll(`:scope > .${LABEL_CLASS}`).forEach((el) => el.remove());
  const labels = doc.labels.slice();
  if (labels.length <= LABELS_DRAWN_AT_ONCE) {
    for (const lb of labels) createLabelEl(lb);
    finishDrawing();
    return;
  }
  document.documentElement.dataset.loading = "1";
  const started = performance.now();
  const hidden: { el: HTMLElement; y: number }[] = [];
  let next = 0;
  const slice = () => {
    if (turn !== drawTurn) return;
    const sliceStart = performance.now();
    // Elements go in through one fragment per slice: one insertion, one style pass.
    const fragment = document.createDocumentFragment();
    const current = new Set(doc.labels);
    while (next < labels.length && performance.now() - sliceStart < SLICE_BUDGET_MS) {
      const lb = labels[next++];
      // A label removed meanwhile is not drawn; one changed meanwhile is drawn as it is now.
      if (current.has(lb) && !document.getElementById("lbl-" + lb.id)) {
        const el = buildLabelEl(lb);
        el.classList.add(PENDING_CLASS);
        hidden.push({ el, y: readNumber(lb.y, 0) });
        fragment.appendChild(el);
      }
    }
    holder.appendChild(fragment);
    const reported = performance.now() - started > PROGRESS_AFTER_MS;
    if (next < labels.length) {
      if (reported) progressHook?.(next, labels.length);
      return yieldThen(slice);
    }
    // The progress goes before the labels are shown: taking it away paints the whole window
    // again, which costs least while the labels are hidden.
    if (reported) progressHook?.(labels.length, labels.length);
    hidden.sort((a, b) => a.y - b.y);
    showInBands(turn, hidden, finishDrawing);
  };
  slice();
}

/** Labels shown per frame once a large design is drawn. */
const SHOWN_PER_FRAME = 1500;
/** Longest wait for a frame, in ms: a window that is not on screen draws none. */
const FRAME_WAIT_MS = 100;

/** Runs `next` at the next frame, or after a moment when the page draws no frames. */
function atNextFrame(next: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    next();
  };
  requestAnimationFrame(once);
  setTimeout(once, FRAME_WAIT_MS);
}

/**
 * Shows hidden label elements, ordered top to bottom, a band each frame; then calls `done`. A frame
 * paints again only its band's part of the page: showing every label at once took one frame of
 * about twice as long.
 */
function showInBands(turn: number, hidden: readonly { el: HTMLElement }[], done: () => void): void {
  let shown = 0;
  const step = () => {
    if (turn !== drawTurn) return;
    const end = Math.min(hidden.length, shown + SHOWN_PER_FRAME);
    for (; shown < end; shown++) hidden[shown].el.classList.remove(PENDING_CLASS);
    if (shown < hidden.length) return atNextFrame(step);
    done();
  };
  atNextFrame(step);
}

function finishDrawing(): void {
  delete document.documentElement.dataset.loading;
}

/** Creates the element of one label, with its selecting click and registered behaviour, on the page. */
export function createLabelEl(lb: Label): HTMLElement {
  const el = buildLabelEl(lb);
  pageHolder()?.appendChild(el);
  return el;
}

function buildLabelEl(lb: Label): HTMLElement {
  const el = document.createElement("div");
  el.id = "lbl-" + lb.id;
  el.className = LABEL_CLASS;
  positionLabelEl(el, lb);
  fillLabelEl(el, lb);
  el.addEventListener("click", (e) => {
    e.stopPropagation();
    // The press already chose the selection (Shift or Ctrl adds to it): the click keeps it.
    if (!isSelected(lb.id) && !e.shiftKey && !e.ctrlKey && !e.metaKey) selectLabel(lb.id);
  });
  for (const hook of elementHooks) hook(el, lb);
  if (isSelected(lb.id)) markSelected(el, doc.selectedId === lb.id);
  return el;
}

/** Places the element at (x, y) page px, turned clockwise about its own top-left corner. */
export function positionLabelEl(el: HTMLElement, lb: Label): void {
  el.style.left = `${readNumber(lb.x, 0)}px`;
  el.style.top = `${readNumber(lb.y, 0)}px`;
  const rotation = readNumber(lb.rotation, 0);
  el.style.transformOrigin = "0 0";
  el.style.transform = rotation ? `rotate(${rotation}deg)` : "";
}

/** A face name as a quoted CSS family, so that names with spaces or digits are taken whole. */
function cssFamily(name: unknown): string {
  const face = String(name || "Arial").replace(/["\\]/g, "");
  return `"${face}"`;
}

/** The text look shared by num, text and statictext labels. */
export function applyTextStyle(el: HTMLElement, lb: Label): void {
  const size = readNumber(lb.fontSize, 20) || 20;
  el.style.fontFamily = cssFamily(lb.fontFamily);
  el.style.fontSize = `${size}px`;
  el.style.lineHeight = `${size}px`;
  el.style.color = String(lb.color || "#000");
  el.style.fontWeight = lb.fontBold ? "700" : "400";
  el.style.fontStyle = lb.fontItalic ? "italic" : "normal";
  el.style.textAlign = String(lb.align || "left");
  el.style.background = "none";
}

/** Empties the element and draws the label's content for the first sheet, by type. */
export function fillLabelEl(el: HTMLElement, lb: Label): void {
  const kept = ["selected", PENDING_CLASS].filter((name) => el.classList.contains(name));
  el.replaceChildren();
  el.removeAttribute("style");
  el.className = `${LABEL_CLASS} label-${String(lb.type)}`;
  el.classList.add(...kept);
  switch (lb.type) {
    case "num":
    case "text":
      applyTextStyle(el, lb);
      el.textContent = editorText(lb);
      break;
    case "statictext":
      fillStaticText(el, lb);
      break;
    case "image":
      fillImage(el, lb);
      break;
    case "barcode":
      drawBarcodeInto(symbolHolder(el), barcodeTextOnSheet(lb, 0), lb);
      break;
    case "qr":
      drawQRInto(symbolHolder(el), qrTextOnSheet(lb, 0), qrSizePx(lb));
      break;
    case "line":
    case "rect":
      fillShape(el, lb);
      break;
    default:
      // A type this design does not know shows an empty frame that can still be moved and deleted.
      break;
  }
  positionLabelEl(el, lb);
}

function symbolHolder(el: HTMLElement): HTMLElement {
  const holder = document.createElement("div");
  holder.className = "symbol";
  el.appendChild(holder);
  return holder;
}

function resizeHandle(corner: string, cursor: string): HTMLElement {
  const handle = document.createElement("div");
  handle.className = `${HANDLE_CLASS} handle-${corner}`;
  handle.dataset.corner = corner;
  handle.style.cursor = cursor;
  // Hidden inline: selecting shows handles by clearing this, and a class rule would win over that.
  handle.style.display = "none";
  return handle;
}

/** Least height of a line's element, so a hairline can still be pressed. */
const LINE_GRIP_PX = 8;

/** A line or rectangle drawn from the same rectangles the sheet layout gives every output. */
function fillShape(el: HTMLElement, lb: Label): void {
  const pxPerCm = currentPxPerCm();
  const shape = shapeRects(lb, pxPerCm);
  if (!shape) return;
  const x = readNumber(lb.x, 0);
  const y = readNumber(lb.y, 0);
  const parts = [shape.fill, shape.stroke].filter((p) => p !== null);
  let right = 0;
  let bottom = 0;
  for (const part of parts) {
    for (let i = 0; i + 3 < part.rects.length; i += 4) {
      const [rx, ry, rw, rh] = part.rects.slice(i, i + 4);
      const piece = document.createElement("div");
      piece.className = "shape-part";
      Object.assign(piece.style, {
        left: `${rx - x}px`,
        top: `${ry - y}px`,
        width: `${rw}px`,
        height: `${rh}px`,
        background: part.color,
      });
      el.append(piece);
      right = Math.max(right, rx - x + rw);
      bottom = Math.max(bottom, ry - y + rh);
    }
  }
  el.style.width = `${Math.max(right, 1)}px`;
  el.style.height = `${lb.type === "line" ? Math.max(bottom, LINE_GRIP_PX) : Math.max(bottom, 1)}px`;
}

function fillStaticText(el: HTMLElement, lb: Label): void {
  applyTextStyle(el, lb);
  const pxPerCm = currentPxPerCm();
  const size = readNumber(lb.fontSize, 20) || 20;
  el.style.width = `${boxWidthCm(lb) * pxPerCm}px`;
  const heightCm = boxHeightCm(lb);
  if (heightCm > 0) el.style.height = `${heightCm * pxPerCm}px`;
  // At least one line high; the box's inner space and border lie inside its size.
  el.style.minHeight = `${size + 4}px`;
  const text = document.createElement("div");
  text.className = "static-text";
  text.textContent = editorText(lb);
  el.append(text, resizeHandle("se", "nwse-resize"));
}

function fillImage(el: HTMLElement, lb: Label): void {
  const pxPerCm = currentPxPerCm();
  el.style.width = `${boxWidthCm(lb) * pxPerCm}px`;
  el.style.height = `${boxHeightCm(lb) * pxPerCm}px`;
  const box = document.createElement("div");
  box.className = "image-box";
  const src = labelPicture(lb);
  if (src) {
    const img = document.createElement("img");
    img.src = pictureAddress(src);
    img.alt = "";
    img.draggable = false;
    img.style.objectFit =
      lb.imgFit === "cover" || lb.imgFit === "fill" ? String(lb.imgFit) : "contain";
    const flips = `scale(${lb.imgFlipH ? -1 : 1}, ${lb.imgFlipV ? -1 : 1})`;
    if (lb.imgFlipH || lb.imgFlipV) img.style.transform = flips;
    box.appendChild(img);
  } else {
    box.classList.add("image-empty");
    const first = document.createElement("span");
    first.textContent = "🖼 Cargar imagen";
    const second = document.createElement("span");
    second.textContent = "desde propiedades";
    box.append(first, second);
  }
  el.appendChild(box);
  for (const [corner, cursor] of IMAGE_CORNERS) el.appendChild(resizeHandle(corner, cursor));
}

/** Rings a selected label; only the label the panel shows has its resize handles. */
function markSelected(el: HTMLElement, handles = true): void {
  el.classList.add("selected");
  el.querySelectorAll<HTMLElement>(`.${HANDLE_CLASS}`).forEach((h) => {
    h.style.display = handles ? "" : "none";
  });
}

/** Redraws one label after a change: creates its element if missing, otherwise places and fills it again. */
export function updateLabelEl(id: number): void {
  const lb = findLabel(id);
  if (!lb) return;
  const el = document.getElementById("lbl-" + id);
  if (!el) {
    createLabelEl(lb);
    return;
  }
  positionLabelEl(el, lb);
  fillLabelEl(el, lb);
  if (isSelected(id)) markSelected(el, doc.selectedId === id);
}

function setHandlesVisible(root: ParentNode, visible: boolean): void {
  root.querySelectorAll<HTMLElement>(`.${HANDLE_CLASS}`).forEach((h) => {
    h.style.display = visible ? "" : "none";
  });
}

/** Moves the selected mark and the resize handles to the selected label's element. */
function showSelection(): void {
  const holder = pageHolder();
  if (!holder) return;
  holder.querySelectorAll<HTMLElement>(`.${LABEL_CLASS}.selected`).forEach((el) => {
    el.classList.remove("selected");
    setHandlesVisible(el, false);
  });
  for (const id of selectedIds()) {
    const el = document.getElementById("lbl-" + id);
    if (el) markSelected(el, id === doc.selectedId);
  }
}

/** Whether every change of label `id` in `changes` only moved it, so that placing it again suffices. */
function movedOnly(changes: readonly DocChange[], id: number): boolean {
  return changes.every(
    (c) => c.type !== "label-changed" || c.id !== id || c.key === "x" || c.key === "y",
  );
}

/** Redraws what the changes touched: every label after a load, otherwise only the labels changed. */
function redrawChanges(changes: readonly DocChange[]): void {
  const pageChanged = changes.some((c) => c.type === "loaded" || c.type === "page");
  if (pageChanged) refreshPageSurface();
  else if (changes.some((c) => c.type === "background")) paintPage();
  // Box sizes follow the page width: a new page size redraws every label.
  if (pageChanged || replacesLabels(changes)) {
    renderLabels();
  } else {
    for (const c of changes) {
      if (c.type === "labels-removed") {
        for (const id of c.ids) document.getElementById("lbl-" + id)?.remove();
      } else if (c.type === "labels-added") {
        for (const id of c.ids) if (!document.getElementById("lbl-" + id)) updateLabelEl(id);
      }
    }
    for (const id of changedLabelIds(changes)) {
      if (movedOnly(changes, id)) {
        const el = document.getElementById("lbl-" + id);
        const lb = findLabel(id);
        if (el && lb) positionLabelEl(el, lb);
      } else {
        updateLabelEl(id);
      }
    }
  }
  if (changes.some((c) => c.type === "selection")) showSelection();
}

subscribeView(redrawChanges);

export { setCanvasSize, surfacePixelRatio };

expose({
  setCanvasSize,
  renderLabels,
  createLabelEl,
  positionLabelEl,
  fillLabelEl,
  applyTextStyle,
  updateLabelEl,
});
