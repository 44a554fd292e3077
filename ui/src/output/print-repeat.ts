// A printed sheet of a repeated ticket: one layer per copy, moved to its slot and filled with its
// ticket's values, as the sheet layout places them, and the crop marks over everything.
import type { Label } from "../document/label.ts";
import { repeatsLabel, ticketIndex } from "../content/repeat.ts";
import type { LabelPrinter } from "./print-layout.ts";
import { cssPx } from "./print-rules.ts";
import type { RepeatLayout } from "./repeat.ts";

/** A label of the run and what prints it. */
export interface PreparedLabel {
  lb: Label;
  print: LabelPrinter;
}

/** The label layers of one sheet: the labels outside the ticket, each copy, then the marks. */
export async function repeatedSheetLayers(
  layout: RepeatLayout,
  labels: readonly PreparedLabel[],
  sheetIndex: number,
): Promise<string> {
  let own = "";
  for (const { lb, print } of labels) {
    if (!repeatsLabel(layout.repeat, lb)) own += await print(sheetIndex);
  }
  let layers = own ? `<div class="labels">${own}</div>` : "";
  for (let slot = 0; slot < layout.offsets.length; slot++) {
    const valueIndex = ticketIndex(layout.repeat, sheetIndex, slot);
    let copy = "";
    for (const { lb, print } of labels) {
      if (repeatsLabel(layout.repeat, lb)) copy += await print(valueIndex);
    }
    const { dx, dy } = layout.offsets[slot];
    // Numbers only: the offsets come from the grid, never from text.
    layers += `<div class="labels" style="transform:translate(${cssPx(dx)},${cssPx(dy)})">${copy}</div>`;
  }
  if (layout.marks.length > 0) {
    let marks = "";
    for (let k = 0; k < layout.marks.length; k += 4) {
      const [x, y, w, h] = layout.marks.slice(k, k + 4);
      marks +=
        `<div style="left:${cssPx(x)};top:${cssPx(y)};width:${cssPx(w)};` +
        `height:${cssPx(h)};background:#000"></div>`;
    }
    layers += `<div class="labels">${marks}</div>`;
  }
  return layers;
}
