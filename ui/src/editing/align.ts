// The align and distribute bar of the properties panel: acts on the selected labels, relative to the
// selection or to the page, as one undo step.
import { setLabelFields } from "../document/changes.ts";
import { doc, findLabel, selectedIds } from "../document/state.ts";
import {
  alignBoxes,
  boundsOf,
  distributeBoxes,
  type AlignMode,
  type Axis,
  type Box,
  type Frame,
} from "./align-rules.ts";
import { setInfo } from "./screen.ts";
import { drawnBox } from "./snap.ts";
import { undoable } from "./undo.ts";

export type Reference = "selection" | "page";

/** The reference chosen last; the bar is rebuilt with the panel and keeps it. */
let reference: Reference = "selection";

/** Each selected label's box in page px, as drawn (before any rotation). */
function selectedBoxes(): Box[] {
  return selectedIds().flatMap((id) => {
    const box = drawnBox(id);
    return box ? [{ id, ...box }] : [];
  });
}

function pageFrame(): Frame {
  return { x: 0, y: 0, w: doc.canvasW, h: doc.canvasH };
}

/** Positions kept to a hundredth of a page px, so the record holds no float noise. */
const tidy = (v: number) => Math.round(v * 100) / 100;

function place(moves: { id: number; x: number; y: number }[]): void {
  undoable(() => {
    for (const m of moves) {
      const lb = findLabel(m.id);
      if (!lb) continue;
      setLabelFields(m.id, { x: tidy(m.x), y: tidy(m.y) });
    }
  });
}

/**
 * Aligns the selected labels. Relative to the selection a single label has nothing to line up with,
 * so it is aligned to the page.
 */
export function alignSelection(mode: AlignMode, relativeTo: Reference = reference): void {
  const boxes = selectedBoxes();
  if (boxes.length === 0) return;
  const frame = relativeTo === "page" || boxes.length < 2 ? pageFrame() : boundsOf(boxes);
  place(alignBoxes(boxes, mode, frame));
}

/** Spaces the selected labels evenly (three or more within the selection; any on the page). */
export function distributeSelection(axis: Axis, relativeTo: Reference = reference): void {
  const boxes = selectedBoxes();
  const onPage = relativeTo === "page";
  if (boxes.length < (onPage ? 1 : 3)) {
    setInfo("Para distribuir dentro de la selección hacen falta tres etiquetas o más");
    return;
  }
  place(distributeBoxes(boxes, axis, onPage ? pageFrame() : null));
}

const ALIGN_BUTTONS: [AlignMode, string, string][] = [
  ["left", "⇤", "Alinear a la izquierda"],
  ["center", "↔", "Centrar horizontalmente"],
  ["right", "⇥", "Alinear a la derecha"],
  ["top", "⤒", "Alinear arriba"],
  ["middle", "↕", "Centrar verticalmente"],
  ["bottom", "⤓", "Alinear abajo"],
];

const DISTRIBUTE_BUTTONS: [Axis, string, string][] = [
  ["horizontal", "⇹", "Distribuir horizontalmente"],
  ["vertical", "⇳", "Distribuir verticalmente"],
];

function barButton(id: string, text: string, title: string, run: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "btn align-btn";
  b.id = id;
  b.textContent = text;
  b.title = title;
  b.setAttribute("aria-label", title);
  b.addEventListener("click", run);
  return b;
}

/** The bar shown above the fields of the selected labels. */
export function alignBar(): HTMLElement {
  const bar = document.createElement("div");
  bar.className = "align-bar";
  bar.id = "align-bar";
  const buttons = document.createElement("div");
  buttons.className = "align-buttons";
  for (const [mode, text, title] of ALIGN_BUTTONS) {
    buttons.append(barButton("align-" + mode, text, title, () => alignSelection(mode)));
  }
  for (const [axis, text, title] of DISTRIBUTE_BUTTONS) {
    buttons.append(barButton("distribute-" + axis, text, title, () => distributeSelection(axis)));
  }
  const choice = document.createElement("select");
  choice.id = "align-reference";
  choice.className = "prop-input prop-select";
  choice.title = "Alinear respecto de";
  for (const [value, text] of [
    ["selection", "Respecto de la selección"],
    ["page", "Respecto de la página"],
  ]) {
    const option = document.createElement("option");
    option.value = value;
    option.textContent = text;
    choice.append(option);
  }
  choice.value = reference;
  choice.addEventListener("change", () => {
    reference = choice.value === "page" ? "page" : "selection";
  });
  bar.append(buttons, choice);
  return bar;
}
