// Zoom of the work area as plain numbers: limits, step, the applied scale and the zoom field's entry.

/** Lowest display scale (20 %). */
export const ZOOM_MIN = 0.2;
/** Highest display scale (400 %). */
export const ZOOM_MAX = 4.0;
/** Scale step of the buttons, keys and wheel. */
export const ZOOM_STEP = 0.1;

/** The zoom limited to ZOOM_MIN..ZOOM_MAX; the sum of steps is kept unrounded. */
export function clampZoom(z: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
}

/** The scale applied to the page holder: the zoom rounded to two decimals. */
export function appliedScale(z: number): number {
  return Math.round(z * 100) / 100;
}

/** The zoom field's text: the zoom in whole per cent. */
export function zoomPercentText(z: number): string {
  return String(Math.round(z * 100));
}

/**
 * The zoom an entry of the zoom field asks for: its whole-number part in per cent. Null when the
 * entry does not read as a number (an emptied field), so the caller keeps the current zoom.
 */
export function zoomFromEntry(text: string): number | null {
  const n = parseFloat(text);
  if (!Number.isFinite(n)) return null;
  return Math.trunc(n) / 100;
}
