// The design surface: draws the sheet and its labels and keeps their elements in step with the document.

/** Sizes the sheet canvas for the current page and the screen's pixel density. */
export function setCanvasSize(): void {}

/** Draws every label of the document afresh. */
export function renderLabels(): void {}

/** Brings one label's element in line with its record after an edit. */
export function updateLabelEl(_id: unknown): void {}
