// The one set of start values of a design: what the designer opens with, and what a new, emptied or
// unreadable design falls back to.

export const DEFAULT_PROJECT_NAME = "Sin título";

/** The start page, A4 portrait, in mm and in page px (mmToPx of each). */
export const START_PAGE_MM = { width: 210, height: 297 } as const;
export const DEFAULT_CANVAS_W = 794;
export const DEFAULT_CANVAS_H = 1123;

/** The page-size preset that names the start page. */
export const START_PAGE_PRESET = "210x297";
