// Millimetre rulers along the top and left of the page, drawn again when the page size changes.
import { currentPxPerCm } from "../document/page.ts";
import { doc } from "../document/state.ts";
import { wholeDesign } from "../document/change-record.ts";
import { subscribeView } from "../document/listeners.ts";
import { RULER_PX } from "../shell/zoom-rules.ts";
import { rulerMarks } from "./ruler-rules.ts";

const SVG_NS = "http://www.w3.org/2000/svg";
const MARK_LENGTH = { cm: RULER_PX, half: RULER_PX * 0.55, mm: RULER_PX * 0.3 };

function svg(tag: string, attrs: Record<string, string | number>): SVGElement {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

/** One ruler: `horizontal` along the top edge, otherwise along the left edge. */
function ruler(horizontal: boolean, lengthPx: number, pxPerMm: number): SVGElement {
  const w = horizontal ? lengthPx : RULER_PX;
  const h = horizontal ? RULER_PX : lengthPx;
  const root = svg("svg", { width: w, height: h, viewBox: `0 0 ${w} ${h}` });
  root.setAttribute("class", "page-ruler " + (horizontal ? "page-ruler-top" : "page-ruler-left"));
  root.setAttribute("aria-hidden", "true");
  const path: string[] = [];
  for (const mark of rulerMarks(lengthPx, pxPerMm, 2)) {
    const len = MARK_LENGTH[mark.size];
    const p = mark.pos + 0.5;
    path.push(horizontal ? `M${p} ${RULER_PX}v${-len}` : `M${RULER_PX} ${p}h${-len}`);
    if (mark.label && mark.pos > 0) {
      const text = svg("text", horizontal ? { x: p + 2, y: 8 } : { x: 2, y: p - 2 });
      text.textContent = mark.label;
      root.append(text);
    }
  }
  root.prepend(svg("path", { d: path.join(""), class: "page-ruler-marks" }));
  return root;
}

/** Draws both rulers for the page as it is now. */
export function drawRulers(): void {
  const wrapper = document.getElementById("canvas-wrapper");
  if (!wrapper) return;
  wrapper.querySelectorAll(".page-ruler").forEach((el) => el.remove());
  const pxPerMm = currentPxPerCm() / 10;
  wrapper.append(ruler(true, doc.canvasW, pxPerMm), ruler(false, doc.canvasH, pxPerMm));
}

/** Keeps the rulers in step with the page size. */
export function installRulers(): void {
  drawRulers();
  subscribeView((records) => {
    if (records.some((r) => r.page !== null || wholeDesign(r))) drawRulers();
  });
}
