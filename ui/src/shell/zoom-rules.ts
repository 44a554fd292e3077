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

/** Thickness of the millimetre rulers along the page, in page px. */
export const RULER_PX = 16;

/** Screen px kept free around the page when it is fitted to the work area. */
export const FIT_MARGIN_PX = 24;

/**
 * The zoom that shows the whole page in a work area of `areaW` × `areaH` screen px with a margin
 * around it, in whole per cent and within the limits.
 */
export function fitZoom(areaW: number, areaH: number, pageW: number, pageH: number): number {
  if (!(pageW > 0 && pageH > 0)) return 1;
  const z = Math.min((areaW - 2 * FIT_MARGIN_PX) / pageW, (areaH - 2 * FIT_MARGIN_PX) / pageH);
  return clampZoom(Math.floor(z * 100) / 100);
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
