// The copies of a repeated ticket on the design surface: one layer over the page, under the label
// elements, that ignores the pointer (only the first ticket is edited; the others follow it).
import { doc } from "../document/state.ts";
import { currentPxPerCm, surfacePixelRatio } from "../document/page.ts";
import { designChanged } from "../document/change-record.ts";
import { subscribe } from "../document/listeners.ts";

const LAYER_ID = "repeat-copies";
const PAGE_SURFACE_ID = "bg-canvas";

let turn = 0;
let scheduled = false;

function layer(): HTMLCanvasElement | null {
  const known = document.getElementById(LAYER_ID) as HTMLCanvasElement | null;
  if (known) return known;
  const page = document.getElementById(PAGE_SURFACE_ID);
  if (!page) return null;
  const canvas = document.createElement("canvas");
  canvas.id = LAYER_ID;
  page.insertAdjacentElement("afterend", canvas);
  return canvas;
}

/** Draws the copies again from the document as it is now; nothing without a repeat. */
export async function renderRepeatCopies(): Promise<void> {
  // A page that never repeated keeps its surface as it always was.
  if (!doc.repeat && !document.getElementById(LAYER_ID)) return;
  const canvas = layer();
  if (!canvas) return;
  const mine = ++turn;
  const repeat = doc.repeat;
  canvas.hidden = !repeat;
  if (!repeat) {
    canvas.width = canvas.height = 0;
    delete canvas.dataset.drawn;
    return;
  }
  const ratio = surfacePixelRatio();
  const widthPx = doc.canvasW;
  const heightPx = doc.canvasH;
  const labels = doc.labels.map((lb) => ({ ...lb }));
  const pxPerCm = currentPxPerCm();
  // The painter comes with the output program, loaded on first use.
  const { paintRepeatCopies } = await import("./copies-preview.ts");
  if (mine !== turn) return;
  // Painted off screen, then swapped in whole, so the surface never shows a half-drawn grid.
  const scratch = document.createElement("canvas");
  scratch.width = Math.round(widthPx * ratio);
  scratch.height = Math.round(heightPx * ratio);
  const ctx = scratch.getContext("2d");
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  const page = { widthPx, heightPx, pxPerCm };
  if (!(await paintRepeatCopies(ctx, labels, repeat, page, () => mine === turn))) return;
  canvas.width = scratch.width;
  canvas.height = scratch.height;
  canvas.style.width = `${widthPx}px`;
  canvas.style.height = `${heightPx}px`;
  canvas.getContext("2d")?.drawImage(scratch, 0, 0);
  scratch.width = scratch.height = 0;
  canvas.dataset.drawn = String(mine);
}

/** Once per frame at most, however many changes a frame brings. */
function scheduleCopies(): void {
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame(() => {
    scheduled = false;
    void renderRepeatCopies().catch((error) => console.error("Copias del boleto:", error));
  });
}

subscribe((record) => {
  // Selection and history alone change nothing the copies show.
  if (designChanged(record)) scheduleCopies();
});
