// Page units: page pixels at 96 per inch, millimetres for the page size and centimetres for boxes.

/** Page px per millimetre at 96 px per inch. */
export const MM_TO_PX = 3.7795275591;

/** Rounds to a whole number with halves going upwards (-2.5 → -2), as every conversion here does. */
function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}

/** Millimetres to whole page px. */
export function mmToPx(mm: number): number {
  return roundHalfUp(mm * MM_TO_PX);
}

/** Page px to whole millimetres. */
export function pxToMm(px: number): number {
  return roundHalfUp(px / MM_TO_PX);
}

/**
 * Page px per centimetre of a label box: the page width in px over the width typed in the page-width
 * field (read as a decimal number). An empty, zero or unreadable field counts as 210 mm, so that a
 * half-typed entry never gives boxes of infinite or negative size.
 */
export function pxPerCm(canvasWPx: number, widthFieldText: string): number {
  const mm = parseFloat(widthFieldText);
  const widthMm = Number.isFinite(mm) && mm > 0 ? mm : 210;
  return (canvasWPx / widthMm) * 10;
}

/**
 * A page-size entry in mm as `resizeCanvas` applies it: the whole-number part of the entry, or
 * `fallbackMm` when the entry is empty, zero or not a number. Entries below 1 mm would make a page
 * that cannot be drawn, so they fall back as well.
 */
export function pageSizeMmFromField(text: string, fallbackMm: number): number {
  const mm = Math.trunc(parseFloat(text));
  return Number.isFinite(mm) && mm >= 1 ? mm : fallbackMm;
}
