// The design surface: the page surface at the screen's pixel density and one element per label over it.
import "./surface.css";
import type { Label } from "../document/label.ts";
import { boxHeightCm, boxWidthCm } from "../document/label.ts";
import { doc, findLabel } from "../document/state.ts";
import { currentPxPerCm } from "../document/page.ts";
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

const PAGE_HOLDER_ID = "canvas-wrapper";
const PAGE_SURFACE_ID = "bg-canvas";
const LABEL_CLASS = "label-tag";
const HANDLE_CLASS = "resize-handle";

/** Corners of an image box, each with the cursor that resizes from it. */
const IMAGE_CORNERS = [
  ["nw", "nwse-resize"],
  ["ne", "nesw-resize"],
  ["se", "nwse-resize"],
  ["sw", "nesw-resize"],
] as const;

let devicePixelRatioOnce: number | null = null;

/** The screen's device-pixel ratio, read once for the whole run (1 when the display gives none). */
export function surfacePixelRatio(): number {
  if (devicePixelRatioOnce === null) {
    const r = Number(window.devicePixelRatio);
    devicePixelRatioOnce = Number.isFinite(r) && r > 0 ? r : 1;
  }
  return devicePixelRatioOnce;
}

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

/**
 * Gives the page surface a backing store of w × dpr by h × dpr device pixels, shows it at w × h page px
 * and scales drawing by dpr, so callers draw in page px and lines stay sharp. Clears what was drawn.
 */
export function setCanvasSize(w: number, h: number): void {
  const canvas = document.getElementById(PAGE_SURFACE_ID) as HTMLCanvasElement | null;
  if (!canvas) return;
  const ratio = surfacePixelRatio();
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(h * ratio);
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
  canvas.getContext("2d")?.setTransform(ratio, 0, 0, ratio, 0, 0);
}

/** Removes every label element and creates one per label, in list order (later ones cover earlier). */
export function renderLabels(): void {
  const holder = pageHolder();
  if (!holder) return;
  holder.querySelectorAll(`:scope > .${LABEL_CLASS}`).forEach((el) => el.remove());
  for (const lb of doc.labels) createLabelEl(lb);
}

/** Creates the element of one label, with its selecting click and registered behaviour, on the page. */
export function createLabelEl(lb: Label): HTMLElement {
  const el = document.createElement("div");
  el.id = "lbl-" + lb.id;
  el.className = LABEL_CLASS;
  positionLabelEl(el, lb);
  fillLabelEl(el, lb);
  el.addEventListener("click", (e) => {
    e.stopPropagation();
    selectLabel(lb.id);
  });
  for (const hook of elementHooks) hook(el, lb);
  if (doc.selectedId === lb.id) markSelected(el);
  pageHolder()?.appendChild(el);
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
  const selected = el.classList.contains("selected");
  el.replaceChildren();
  el.removeAttribute("style");
  el.className = `${LABEL_CLASS} label-${String(lb.type)}`;
  if (selected) el.classList.add("selected");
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
      drawQRInto(symbolHolder(el), qrTextOnSheet(lb, 0), qrSizePx(lb), surfacePixelRatio());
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
    img.src = src;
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

function markSelected(el: HTMLElement): void {
  el.classList.add("selected");
  el.querySelectorAll<HTMLElement>(`.${HANDLE_CLASS}`).forEach((h) => (h.style.display = ""));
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
  if (doc.selectedId === id) markSelected(el);
}

expose({
  setCanvasSize,
  renderLabels,
  createLabelEl,
  positionLabelEl,
  fillLabelEl,
  applyTextStyle,
  updateLabelEl,
});
