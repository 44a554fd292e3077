// Small naming and text rules of the editing tools, free of any view.
import { typeLabel } from "../document/label.ts";

/** The tag on a label's row: the first three letters of its type name, in capitals. */
export function typeTag(type: string): string {
  return Array.from(typeLabel(String(type ?? "")))
    .slice(0, 3)
    .join("")
    .toUpperCase();
}

/** The name a copy of a label gets. */
export function copyName(name: unknown): string {
  return String(name ?? "") + " (copia)";
}

/** The text as the user left it in place; the break that keeps a last empty line visible is dropped. */
export function editedText(visibleText: string): string {
  return visibleText.endsWith("\n") ? visibleText.slice(0, -1) : visibleText;
}

/** A rectangle by its edges (screen px). */
export interface ScreenRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Whether two rectangles overlap or touch. */
export function rectsMeet(a: ScreenRect, b: ScreenRect): boolean {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
