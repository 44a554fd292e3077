// Snapping a moved box: to the page's edges and centre, to other labels' edges and centres, and to
// a millimetre grid when it is shown. Plain arithmetic in page px, free of any view.

/** A line a box may snap to, across one axis, and what it belongs to. */
export interface SnapLine {
  pos: number;
  kind: "page" | "label";
}

/** Lines across x (vertical guides) and across y (horizontal guides). */
export interface SnapLines {
  x: SnapLine[];
  y: SnapLine[];
}

/** A box by its top-left corner and size, in page px. */
export interface SnapBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Where the box goes, and the guide lines to show (null where it snapped to none, or to the grid). */
export interface Snapped {
  x: number;
  y: number;
  guideX: number | null;
  guideY: number | null;
}

/** The page's edges and centre, and each other box's edges and centre. */
export function snapLines(page: { w: number; h: number }, others: readonly SnapBox[]): SnapLines {
  const lines: SnapLines = {
    x: [0, page.w / 2, page.w].map((pos) => ({ pos, kind: "page" as const })),
    y: [0, page.h / 2, page.h].map((pos) => ({ pos, kind: "page" as const })),
  };
  for (const b of others) {
    for (const pos of [b.x, b.x + b.w / 2, b.x + b.w]) lines.x.push({ pos, kind: "label" });
    for (const pos of [b.y, b.y + b.h / 2, b.y + b.h]) lines.y.push({ pos, kind: "label" });
  }
  return lines;
}

/**
 * One axis: the shift that puts the nearest of the box's start, centre or end on a line within
 * `tolerance`, and that line; else the shift that puts its start on the nearest grid line, when
 * there is a grid.
 * Page and label lines come before the grid, so a guide always means an alignment.
 */
function snapAxis(
  start: number,
  size: number,
  lines: readonly SnapLine[],
  gridPx: number | null,
  tolerance: number,
): { shift: number; guide: number | null } {
  let best: { shift: number; guide: number } | null = null;
  for (const edge of [start, start + size / 2, start + size]) {
    for (const line of lines) {
      const shift = line.pos - edge;
      if (Math.abs(shift) <= tolerance && (!best || Math.abs(shift) < Math.abs(best.shift))) {
        best = { shift, guide: line.pos };
      }
    }
  }
  if (best) return best;
  // A grid on show holds the box wherever it goes: its start always lands on a grid line.
  if (gridPx && gridPx > 0)
    return { shift: Math.round(start / gridPx) * gridPx - start, guide: null };
  return { shift: 0, guide: null };
}

/** The box moved to where it snaps, each axis on its own. */
export function snapBox(
  box: SnapBox,
  lines: SnapLines,
  gridPx: number | null,
  tolerance: number,
): Snapped {
  const sx = snapAxis(box.x, box.w, lines.x, gridPx, tolerance);
  const sy = snapAxis(box.y, box.h, lines.y, gridPx, tolerance);
  return { x: box.x + sx.shift, y: box.y + sy.shift, guideX: sx.guide, guideY: sy.guide };
}
