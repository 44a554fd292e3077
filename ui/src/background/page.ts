// The parts of the main screen the background touches: page surface, PDF page bar, size fields and notices.
import { doc } from "../document/state.ts";
import { pxToMm } from "../document/units.ts";

type Operation = (...args: unknown[]) => unknown;

/** Calls an operation of another subsystem by its global name; absent ones are skipped. */
function callGlobal(name: string, ...args: unknown[]): void {
  const op = (window as unknown as Record<string, unknown>)[name];
  if (typeof op === "function") (op as Operation)(...args);
}

export function showLoading(message: string): void {
  callGlobal("showLoading", message);
}

export function hideLoading(): void {
  callGlobal("hideLoading");
}

export function triggerAutoSave(): void {
  callGlobal("triggerAutoSave");
}

/** Resizes the page surface to the document's page size (this clears what was drawn). */
export function resizePageSurface(): void {
  callGlobal("setCanvasSize", doc.canvasW, doc.canvasH);
}

/** Rebuilds every label element over the page. */
export function renderLabels(): void {
  callGlobal("renderLabels");
}

export function pageSurface(): HTMLCanvasElement | null {
  return document.getElementById("bg-canvas") as HTMLCanvasElement | null;
}

/** The page surface's drawing context; its transform already maps page px to device pixels. */
export function pageContext(): CanvasRenderingContext2D | null {
  return pageSurface()?.getContext("2d") ?? null;
}

export function setEmptyStateVisible(visible: boolean): void {
  const el = document.getElementById("empty-state");
  if (el) el.hidden = !visible;
}

export function setPdfBarVisible(visible: boolean): void {
  const el = document.getElementById("pdf-nav");
  if (el) el.hidden = !visible;
}

export function setPdfPageInfo(text: string): void {
  const el = document.getElementById("pdf-page-info");
  if (el) el.textContent = text;
}

export function setInfo(text: string): void {
  const el = document.getElementById("st-info");
  if (el) el.textContent = text;
}

/** The page-size fields show the page in whole millimetres. */
export function showPageSizeMm(widthPx: number, heightPx: number): void {
  const w = document.getElementById("canvas-w") as HTMLInputElement | null;
  const h = document.getElementById("canvas-h") as HTMLInputElement | null;
  if (w) w.value = String(pxToMm(widthPx));
  if (h) h.value = String(pxToMm(heightPx));
}
