// The design surface: draws the sheet and its labels and keeps their elements in step with the document.
import { doc } from "../document/state.ts";

/** Device pixels per page pixel, read once for the run. */
const dpr = window.devicePixelRatio || 1;

/** Sizes the sheet canvas for the current page and the screen's pixel density. */
export function setCanvasSize(w: number, h: number): void {
  const canvas = document.getElementById("bg-canvas") as HTMLCanvasElement | null;
  if (!canvas) return;
  canvas.width = Math.round(w * dpr);
  canvas.height = Math.round(h * dpr);
  canvas.style.width = w + "px";
  canvas.style.height = h + "px";
  canvas.getContext("2d")?.setTransform(dpr, 0, 0, dpr, 0, 0);
}

/** Draws every label of the document afresh (plain boxes until the full surface lands). */
export function renderLabels(): void {
  const wrapper = document.getElementById("canvas-wrapper");
  if (!wrapper) return;
  wrapper.querySelectorAll(".label-tag").forEach((el) => el.remove());
  for (const lb of doc.labels) {
    const el = document.createElement("div");
    el.id = "lbl-" + lb.id;
    el.className = "label-tag";
    el.style.position = "absolute";
    el.style.left = lb.x + "px";
    el.style.top = lb.y + "px";
    el.textContent = String(lb.name ?? "");
    wrapper.appendChild(el);
  }
}

/** Brings one label's element in line with its record after an edit. */
export function updateLabelEl(_id: unknown): void {
  renderLabels();
}
