// Undo checkpoints as plain data: snapshot texts and the rules of the two stacks, without any view.
import type { Label } from "../document/label.ts";
import { readRepeat, type SheetRepeat } from "../content/repeat.ts";

/** Most checkpoints kept on the undo stack; the oldest is dropped beyond it. */
export const UNDO_MAX = 50;

/** The two stacks of snapshot texts, newest last. */
export interface History {
  undoStack: string[];
  redoStack: string[];
}

/**
 * The snapshot text of a document: compact JSON of its labels and page size, in that key order,
 * the repeat of its ticket when the page has one, and the key of its background when given. The
 * page size alone only takes part in comparing snapshots; it is restored with a background that
 * differs (a template replaced both).
 */
export function snapshotText(
  labels: readonly Label[],
  canvasW: number,
  canvasH: number,
  background?: number,
  repeat?: SheetRepeat | null,
): string {
  const snapshot: Record<string, unknown> = { labels, canvasW, canvasH };
  // Only a page that repeats says so, so plain pages compare with older checkpoints as before.
  if (repeat) snapshot.repeat = repeat;
  // Last, where `snapshotBackground` reads it.
  if (background !== undefined) snapshot.background = background;
  return JSON.stringify(snapshot);
}

/** The repeat a snapshot text holds, or null. */
export function snapshotRepeat(text: string): SheetRepeat | null {
  return readRepeat((JSON.parse(text) as { repeat?: unknown }).repeat);
}

/** The background key a snapshot text names, read off its end without parsing it; 0 for none. */
export function snapshotBackground(text: string): number {
  const match = /"background":(\d+)\}$/.exec(text.slice(-40));
  return match ? Number(match[1]) : 0;
}

/** The page size and background key a snapshot text names; background 0 when it names none. */
export function snapshotPage(text: string): {
  canvasW: number;
  canvasH: number;
  background: number;
} {
  const parsed = JSON.parse(text) as { canvasW?: unknown; canvasH?: unknown; background?: unknown };
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return {
    canvasW: num(parsed.canvasW),
    canvasH: num(parsed.canvasH),
    background: num(parsed.background),
  };
}

/** The labels held by a snapshot text, as fresh objects. */
export function snapshotLabels(text: string): Label[] {
  const parsed = JSON.parse(text) as { labels?: unknown };
  return Array.isArray(parsed.labels) ? (parsed.labels as Label[]) : [];
}

/**
 * Records a checkpoint. A snapshot equal to the newest checkpoint is not stored twice and then the
 * redo stack survives; otherwise the redo stack is emptied. Returns whether anything was pushed.
 */
export function pushCheckpoint(h: History, text: string): boolean {
  if (h.undoStack.length > 0 && h.undoStack[h.undoStack.length - 1] === text) return false;
  h.undoStack.push(text);
  h.redoStack.length = 0;
  while (h.undoStack.length > UNDO_MAX) h.undoStack.shift();
  return true;
}

/**
 * One step back: the current state goes onto the redo stack and the newest checkpoint comes off the
 * undo stack. Returns the snapshot to restore, or null when there is none.
 */
export function stepBack(h: History, currentText: string): string | null {
  if (h.undoStack.length === 0) return null;
  h.redoStack.push(currentText);
  return h.undoStack.pop() as string;
}

/**
 * One step forward: the newest undone state comes off the redo stack and the current state goes onto
 * the undo stack as it is (no comparison, no limit). Returns the snapshot to restore, or null.
 */
export function stepForward(h: History, currentText: string): string | null {
  if (h.redoStack.length === 0) return null;
  const text = h.redoStack.pop() as string;
  h.undoStack.push(currentText);
  return text;
}

/** "1 paso" / "N pasos": the count of steps left, as the status texts word it. */
function stepsLeft(n: number): string {
  return n + (n === 1 ? " paso" : " pasos");
}

/** Status text after an undo, with the checkpoints left: "Deshecho (1 paso más)". */
export function undoneStatus(left: number): string {
  return "Deshecho (" + stepsLeft(left) + " más)";
}

/** Status text after a redo, with the undone states left: "Rehecho (0 pasos más)". */
export function redoneStatus(left: number): string {
  return "Rehecho (" + stepsLeft(left) + " más)";
}
