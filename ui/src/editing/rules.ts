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
