// Aligning and distributing label boxes, as plain arithmetic on page px rectangles.

/** A label's box in page px: its top-left corner and its size. */
export interface Box {
  id: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

export type AlignMode = "left" | "center" | "right" | "top" | "middle" | "bottom";
export type Axis = "horizontal" | "vertical";

/** The rectangle boxes are aligned to: the selection's bounds, or the page. */
export interface Frame {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The smallest rectangle holding every box. */
export function boundsOf(boxes: readonly Box[]): Frame {
  const left = Math.min(...boxes.map((b) => b.x));
  const top = Math.min(...boxes.map((b) => b.y));
  const right = Math.max(...boxes.map((b) => b.x + b.w));
  const bottom = Math.max(...boxes.map((b) => b.y + b.h));
  return { x: left, y: top, w: right - left, h: bottom - top };
}

/** New top-left corners putting each box's edge or centre on the frame's. */
export function alignBoxes(
  boxes: readonly Box[],
  mode: AlignMode,
  frame: Frame,
): { id: number; x: number; y: number }[] {
  return boxes.map((b) => {
    switch (mode) {
      case "left":
        return { id: b.id, x: frame.x, y: b.y };
      case "center":
        return { id: b.id, x: frame.x + (frame.w - b.w) / 2, y: b.y };
      case "right":
        return { id: b.id, x: frame.x + frame.w - b.w, y: b.y };
      case "top":
        return { id: b.id, x: b.x, y: frame.y };
      case "middle":
        return { id: b.id, x: b.x, y: frame.y + (frame.h - b.h) / 2 };
      case "bottom":
        return { id: b.id, x: b.x, y: frame.y + frame.h - b.h };
    }
  });
}

/**
 * New top-left corners spacing the boxes evenly along `axis`, in the order of their positions.
 * Within the selection the outermost boxes stay and the gaps between all become equal; on the page
 * the margins at both page edges equal the gaps too.
 */
export function distributeBoxes(
  boxes: readonly Box[],
  axis: Axis,
  page: Frame | null,
): { id: number; x: number; y: number }[] {
  const h = axis === "horizontal";
  const pos = (b: Box) => (h ? b.x : b.y);
  const size = (b: Box) => (h ? b.w : b.h);
  const sorted = [...boxes].sort((a, b) => pos(a) - pos(b) || a.id - b.id);
  if (sorted.length === 0) return [];
  const total = sorted.reduce((sum, b) => sum + size(b), 0);
  let start: number;
  let gap: number;
  if (page) {
    start = h ? page.x : page.y;
    gap = ((h ? page.w : page.h) - total) / (sorted.length + 1);
    start += gap;
  } else {
    if (sorted.length < 3) return sorted.map((b) => ({ id: b.id, x: b.x, y: b.y }));
    const first = sorted[0];
    const end = Math.max(...sorted.map((b) => pos(b) + size(b)));
    start = pos(first);
    gap = (end - start - total) / (sorted.length - 1);
  }
  const placed = new Map<number, number>();
  let at = start;
  for (const b of sorted) {
    placed.set(b.id, at);
    at += size(b) + gap;
  }
  return boxes.map((b) => {
    const p = placed.get(b.id) as number;
    return h ? { id: b.id, x: p, y: b.y } : { id: b.id, x: b.x, y: p };
  });
}
