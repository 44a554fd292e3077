// Sizes and positions while resizing label boxes with their handles, as plain numbers.

/** Smallest width of a fixed-text box in cm. */
export const STATIC_MIN_W_CM = 1;
/** Smallest height of a fixed-text box in cm (once a resize has fixed it). */
export const STATIC_MIN_H_CM = 0.5;
/** Smallest side of an image box in cm. */
export const IMAGE_MIN_CM = 0.5;

export type Corner = "nw" | "ne" | "se" | "sw";

export function isCorner(value: unknown): value is Corner {
  return value === "nw" || value === "ne" || value === "se" || value === "sw";
}

/** A fixed-text box after the pointer moved by (dxCm, dyCm) from the press on its corner handle. */
export function resizeStaticBox(
  start: { boxW: number; boxH: number },
  dxCm: number,
  dyCm: number,
): { boxW: number; boxH: number } {
  return {
    boxW: Math.max(STATIC_MIN_W_CM, start.boxW + dxCm),
    boxH: Math.max(STATIC_MIN_H_CM, start.boxH + dyCm),
  };
}

export interface ImageBox {
  /** Width in cm. */
  boxW: number;
  /** Height in cm. */
  boxH: number;
  /** Left edge in page px. */
  x: number;
  /** Top edge in page px. */
  y: number;
}

/**
 * An image box after the pointer moved by (dxCm, dyCm) from the press on `corner`. The proportions of
 * the box at the press are kept unless `free` (Shift held). The dragged edges follow the pointer even
 * where a side has reached its minimum; with proportions kept the height follows the width.
 */
export function resizeImageBox(
  corner: Corner,
  start: ImageBox,
  dxCm: number,
  dyCm: number,
  free: boolean,
  pxPerCm: number,
): ImageBox {
  const fromLeft = corner === "nw" || corner === "sw";
  const fromTop = corner === "nw" || corner === "ne";
  const boxW = Math.max(IMAGE_MIN_CM, start.boxW + (fromLeft ? -dxCm : dxCm));
  const ratio = start.boxW / start.boxH;
  const boxH = free ? Math.max(IMAGE_MIN_CM, start.boxH + (fromTop ? -dyCm : dyCm)) : boxW / ratio;
  return {
    boxW,
    boxH,
    x: fromLeft ? start.x + dxCm * pxPerCm : start.x,
    y: fromTop ? start.y + dyCm * pxPerCm : start.y,
  };
}

/** The size readout while resizing: "W: 5.0cm  H: 3.8cm". */
export function sizeReadout(boxW: number, boxH: number): string {
  return "W: " + boxW.toFixed(1) + "cm  H: " + boxH.toFixed(1) + "cm";
}

/** The position readout while dragging: "X: 120  Y: -4". */
export function positionReadout(x: number, y: number): string {
  return "X: " + Math.round(x) + "  Y: " + Math.round(y);
}
