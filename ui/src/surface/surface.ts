// The design surface: the page surface at the screen's pixel density and one element per label over it.
import "./surface.css";
import type { Label } from "../document/label.ts";
import { doc, findLabel, isSelected, selectedIds } from "../document/state.ts";
import { replacesLabels, wholeDesign, type ChangeRecord } from "../document/change-record.ts";
import { subscribeView } from "../document/listeners.ts";
import { appendToLayers, insertUnder, removeFromLayers, removeLayers } from "./layers.ts";
import {
  currentPxPerCm,
  paintPage,
  refreshPageSurface,
  setCanvasSize,
  surfacePixelRatio,
} from "../document/page.ts";
import { selectLabel } from "../editing/selection.ts";
import { expose } from "../expose.ts";
import { editorText, readNumber } from "../content/values.ts";
import { normaliseColor } from "../output/layout-items.ts";
import { labelFont } from "../output/sheet-layout.ts";
import { labelArt, showsPicture } from "./label-art.ts";
import { onSurfacePictureReady, pictureHref } from "./pictures.ts";
import { artElement, cssFamily } from "./art-dom.ts";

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
  removeLayers(holder);
  const labels = doc.labels.slice();
  if (labels.length <= LABELS_DRAWN_AT_ONCE) {
    appendToLayers(holder, labels.map(buildLabelEl));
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
    // Elements go in together at the end of the slice: one style pass.
    const built: HTMLElement[] = [];
    while (next < labels.length && performance.now() - sliceStart < SLICE_BUDGET_MS) {
      // A label removed meanwhile is not drawn; one changed meanwhile is drawn as it is now.
      const lb = findLabel(labels[next++].id);
      if (lb && !document.getElementById("lbl-" + lb.id)) {
        const el = buildLabelEl(lb);
        el.classList.add(PENDING_CLASS);
        hidden.push({ el, y: readNumber(lb.y, 0) });
        built.push(el);
      }
    }
    appendToLayers(holder, built);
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
  const holder = pageHolder();
  if (holder) appendToLayers(holder, [el]);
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

/**
 * Places the element's content at (x, y) page px, turned clockwise about that corner (the style
 * sheet sets the turn's pivot there, inside the frame).
 */
export function positionLabelEl(el: HTMLElement, lb: Label): void {
  el.style.left = `${readNumber(lb.x, 0)}px`;
  el.style.top = `${readNumber(lb.y, 0)}px`;
  const rotation = readNumber(lb.rotation, 0);
  el.style.transform = rotation ? `rotate(${rotation}deg)` : "";
}

/** The text look of num, text and statictext labels, from the same face and colour rules as the drawing. */
export function applyTextStyle(el: HTMLElement, lb: Label): void {
  const font = labelFont(lb);
  el.style.fontFamily = cssFamily(font.family);
  el.style.fontSize = `${font.sizePx}px`;
  el.style.lineHeight = `${font.sizePx}px`;
  el.style.color = normaliseColor(lb.color || "#000");
  el.style.fontWeight = font.bold ? "700" : "400";
  el.style.fontStyle = font.italic ? "italic" : "normal";
  el.style.textAlign = String(lb.align || "left");
  el.style.background = "none";
}

/**
 * Empties the element and draws the label's content for the first sheet from its layout items,
 * with its corner exactly at the label's (x, y); the frame around it takes no room of its own.
 */
export function fillLabelEl(el: HTMLElement, lb: Label): void {
  const kept = ["selected", PENDING_CLASS].filter((name) => el.classList.contains(name));
  el.replaceChildren();
  el.removeAttribute("style");
  el.className = `${LABEL_CLASS} label-${String(lb.type)}`;
  el.classList.add(...kept);
  const art = labelArt(lb, currentPxPerCm());
  if (art.kind === "error") {
    const span = document.createElement("span");
    span.className = "symbol-error";
    span.textContent = art.message;
    el.appendChild(span);
  } else {
    if (art.kind === "drawing") {
      el.appendChild(artElement(art.items, art.width ?? 0, art.height ?? 0, pictureHref));
    } else el.appendChild(imagePlaceholder());
    if (art.width !== null && art.height !== null) {
      el.style.width = `${art.width}px`;
      // A hairline can still be pressed: its element reaches below it.
      el.style.height = `${lb.type === "line" ? Math.max(art.height, LINE_GRIP_PX) : art.height}px`;
    }
  }
  if (lb.type === "statictext") el.append(editableText(lb), resizeHandle("se", "nwse-resize"));
  if (lb.type === "image") {
    for (const [corner, cursor] of IMAGE_CORNERS) el.appendChild(resizeHandle(corner, cursor));
  }
  positionLabelEl(el, lb);
}

/** The text a fixed-text label is edited in, over its drawing: shown only while editing in place. */
function editableText(lb: Label): HTMLElement {
  const text = document.createElement("div");
  text.className = "static-text";
  applyTextStyle(text, lb);
  text.textContent = editorText(lb);
  return text;
}

function imagePlaceholder(): HTMLElement {
  const box = document.createElement("div");
  box.className = "image-box image-empty";
  const first = document.createElement("span");
  first.textContent = "🖼 Cargar imagen";
  const second = document.createElement("span");
  second.textContent = "desde propiedades";
  box.append(first, second);
  return box;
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

/**
 * Puts the element of a label added back in the middle of the list (an undo) where the drawing
 * order has it: before the element of the next label that has one.
 */
function placeLabelEl(id: number): void {
  const lb = findLabel(id);
  if (!lb || document.getElementById("lbl-" + id)) return;
  const labels = doc.labels;
  for (let i = labels.indexOf(lb) + 1; i > 0 && i < labels.length; i++) {
    const above = document.getElementById("lbl-" + labels[i].id);
    if (above) return insertUnder(buildLabelEl(lb), above);
  }
  createLabelEl(lb);
}

/** More labels than this added in the middle at once are drawn by drawing every label again. */
const PLACED_ONE_BY_ONE = 64;

/** Whether an update only moved the label, so that placing it again suffices. */
const movedOnly = (keys: readonly string[]) => keys.every((k) => k === "x" || k === "y");

/** Redraws what the records changed: every label after a load, otherwise only the labels changed. */
function redrawChanges(records: readonly ChangeRecord[]): void {
  const pageChanged = records.some((r) => r.page !== null || wholeDesign(r));
  if (pageChanged) refreshPageSurface();
  else if (records.some((r) => r.background !== null || r.decoded)) paintPage();
  // Box sizes follow the page width: a new page size redraws every label.
  const added = records.reduce((n, r) => n + r.added.length, 0);
  if (pageChanged || records.some(replacesLabels) || added > PLACED_ONE_BY_ONE) {
    renderLabels();
  } else {
    for (const r of records) {
      for (const p of r.removed) {
        const el = document.getElementById("lbl-" + p.label.id);
        if (el) removeFromLayers(el);
      }
      for (const p of r.added) placeLabelEl(p.label.id);
      for (const [id, u] of r.updated) {
        const el = document.getElementById("lbl-" + id);
        const lb = findLabel(id);
        if (el && lb && movedOnly(u.keys)) positionLabelEl(el, lb);
        else updateLabelEl(id);
      }
    }
  }
  if (records.some((r) => r.selection !== null)) showSelection();
}

subscribeView(redrawChanges);

// A picture decoded after its label was drawn: the labels showing it are drawn again with it.
onSurfacePictureReady((src) => {
  for (const lb of doc.labels) if (showsPicture(lb, src)) updateLabelEl(lb.id);
});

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
