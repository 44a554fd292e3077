// The pointer readout: where the pointer is relative to the page's top-left corner, in screen px.
import { setStatusPos } from "./status.ts";

/** "X: x  Y: y" with whole screen pixels; negative left of or above the page. */
export function pointerText(x: number, y: number): string {
  return "X: " + Math.round(x) + "  Y: " + Math.round(y);
}

export function installPointerReadout(): void {
  const area = document.getElementById("canvas-area");
  const page = document.getElementById("bg-canvas");
  if (!area || !page) return;
  area.addEventListener("mousemove", (e) => {
    const r = page.getBoundingClientRect();
    setStatusPos(pointerText(e.clientX - r.left, e.clientY - r.top));
  });
}
