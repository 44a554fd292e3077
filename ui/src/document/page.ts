// The page on screen: size fields, presets, resizing, and painting the page surface.
import { setPageSize } from "./changes.ts";
import { CANVAS_PRESETS, parsePresetValue, presetValueForPage } from "./presets.ts";
import { doc } from "./state.ts";
import { mmToPx, pageSizeMmFromField, pxPerCm, pxToMm } from "./units.ts";

function input(id: string): HTMLInputElement | null {
  return document.getElementById(id) as HTMLInputElement | null;
}

/** Fills the preset selector with its options, on "Personalizado" until a page is shown. */
export function fillPresetOptions(): void {
  const select = document.getElementById("canvas-preset") as HTMLSelectElement | null;
  if (!select) return;
  select.replaceChildren(
    ...CANVAS_PRESETS.map((p) => {
      const option = document.createElement("option");
      option.value = p.value;
      option.textContent = p.label;
      return option;
    }),
  );
  select.value = "";
}

/** The page-size fields show a page size in whole millimetres. */
export function showPageSizeFields(widthPx: number, heightPx: number): void {
  const w = input("canvas-w");
  const h = input("canvas-h");
  if (w) w.value = String(pxToMm(widthPx));
  if (h) h.value = String(pxToMm(heightPx));
}

/** The preset selector names the page's size, or "Personalizado" when no preset has it. */
export function showPagePreset(widthPx: number, heightPx: number): void {
  const select = document.getElementById("canvas-preset") as HTMLSelectElement | null;
  if (select) select.value = presetValueForPage(widthPx, heightPx);
}

/** Page px per cm of a label box, from the page width and the width field as typed. */
export function currentPxPerCm(): number {
  return pxPerCm(doc.canvasW, input("canvas-w")?.value ?? "");
}

/**
 * Paints the page surface: the background picture stretched over the whole page, or white without
 * one. Leaves `bgDataURL` as it is.
 */
export function paintPage(): void {
  const canvas = document.getElementById(PAGE_SURFACE_ID) as HTMLCanvasElement | null;
  const ctx = canvas?.getContext("2d");
  if (!ctx) return;
  ctx.clearRect(0, 0, doc.canvasW, doc.canvasH);
  if (doc.bgImage) {
    ctx.drawImage(doc.bgImage, 0, 0, doc.canvasW, doc.canvasH);
  } else {
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, doc.canvasW, doc.canvasH);
  }
}

const PAGE_SURFACE_ID = "bg-canvas";

let devicePixelRatioOnce: number | null = null;

/** The screen's device-pixel ratio, read once for the whole run (1 when the display gives none). */
export function surfacePixelRatio(): number {
  if (devicePixelRatioOnce === null) {
    const r = Number(window.devicePixelRatio);
    devicePixelRatioOnce = Number.isFinite(r) && r > 0 ? r : 1;
  }
  return devicePixelRatioOnce;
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

/** Sizes the page surface to the document's page and paints it. */
export function refreshPageSurface(): void {
  setCanvasSize(doc.canvasW, doc.canvasH);
  paintPage();
}

/** Page sizes beyond the fields' bounds cannot be drawn reliably; entries are held within them. */
const PAGE_MM_MIN = 10;
const PAGE_MM_MAX = 2000;

/** Applies the size typed in the page-size fields (whole millimetres; the fields stay as typed). */
export function resizeCanvas(): void {
  const clamp = (mm: number) => Math.min(PAGE_MM_MAX, Math.max(PAGE_MM_MIN, mm));
  const widthMm = clamp(pageSizeMmFromField(input("canvas-w")?.value ?? "", 210));
  const heightMm = clamp(pageSizeMmFromField(input("canvas-h")?.value ?? "", 297));
  setPageSize(mmToPx(widthMm), mmToPx(heightMm));
}

/** Applies a preset of the selector ("210x297"); the custom entry does nothing. */
export function applyCanvasPreset(value?: string): void {
  const v =
    value ?? (document.getElementById("canvas-preset") as HTMLSelectElement | null)?.value ?? "";
  const size = parsePresetValue(String(v));
  if (!size) return;
  const w = input("canvas-w");
  const h = input("canvas-h");
  if (w) w.value = String(size.widthMm);
  if (h) h.value = String(size.heightMm);
  resizeCanvas();
}
