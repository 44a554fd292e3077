// The copies of a repeated ticket on one sheet: each copy's items moved to its slot and evaluated at
// its ticket's value, and the crop marks around the grid. The sheet layout calls it, so the screen,
// print and every export draw the same copies with the same values.
import type { Label } from "../document/label.ts";
import {
  copiesPerSheet,
  cropMarkRects,
  repeatsLabel,
  slotOffsetPx,
  ticketIndex,
  type SheetRepeat,
} from "./sheet-repeat.ts";
import type { LayoutItem } from "../output/layout-items.ts";

/** A repeat ready for a run: its rule, where each slot lies, and its marks on this page. */
export interface RepeatLayout {
  repeat: SheetRepeat;
  /** Translation of each slot from the first ticket, page px. */
  offsets: { dx: number; dy: number }[];
  /** Crop mark rectangles [x, y, w, h, …] in page px; empty without marks. */
  marks: number[];
}

/** The run's repeat on a page of this size, or null when the page does not repeat. */
export function repeatLayout(
  repeat: SheetRepeat | null | undefined,
  pageWidthPx: number,
  pageHeightPx: number,
): RepeatLayout | null {
  if (!repeat) return null;
  const offsets = Array.from({ length: copiesPerSheet(repeat) }, (_, slot) =>
    slotOffsetPx(repeat, slot),
  );
  const marks = repeat.cropMarks ? cropMarkRects(repeat, pageWidthPx, pageHeightPx) : [];
  return { repeat, offsets, marks };
}

/**
 * A label's items on sheet `sheetIndex`: once at its own place when the ticket does not hold it,
 * otherwise once per slot, each at its slot and with its ticket's value. `itemsAt(k)` gives the
 * label's items as on sheet index k. `firstSlot` leaves out the slots before it (the design surface
 * draws the first ticket itself).
 */
export function repeatedLabelItems(
  layout: RepeatLayout,
  lb: Label,
  sheetIndex: number,
  itemsAt: (valueIndex: number) => LayoutItem[],
  firstSlot = 0,
): LayoutItem[] {
  if (!repeatsLabel(layout.repeat, lb)) return firstSlot === 0 ? itemsAt(sheetIndex) : [];
  const out: LayoutItem[] = [];
  for (let slot = firstSlot; slot < layout.offsets.length; slot++) {
    const items = itemsAt(ticketIndex(layout.repeat, sheetIndex, slot));
    if (items.length === 0) continue;
    const { dx, dy } = layout.offsets[slot];
    if (dx === 0 && dy === 0) out.push(...items);
    else out.push({ kind: "group", transform: [1, 0, 0, 1, dx, dy], items });
  }
  return out;
}

/** The crop marks as one hairline item, drawn over everything else; none without marks. */
export function cropMarkItems(layout: RepeatLayout): LayoutItem[] {
  return layout.marks.length > 0 ? [{ kind: "rects", color: "#000000", rects: layout.marks }] : [];
}
