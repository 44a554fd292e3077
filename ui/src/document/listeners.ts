// Who hears of the document's changes: listeners get each change record at once, views once per task.
import type { ChangeRecord } from "./change-record.ts";

export type DocListener = (record: ChangeRecord) => void;
export type ViewListener = (records: readonly ChangeRecord[]) => void;

const listeners: DocListener[] = [];
const viewListeners: ViewListener[] = [];
let pending: ChangeRecord[] = [];
let delivering = false;
let viewPending: ChangeRecord[] = [];
let viewsQueued = false;
let viewsDrawing = false;

/**
 * Calls `listener` with the record of every transaction, in order, as soon as it ends: for what
 * must follow each change at once (autosave, dialogs). Views that draw subscribe with
 * `subscribeView`. Returns the function that stops it.
 */
export function subscribe(listener: DocListener): () => void {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}

/**
 * Calls `listener`, a view, once per task with the records of every transaction in it, in order,
 * when the task's own code has ended and before the page is next drawn: several transactions of
 * one task redraw each view once. Code that reads what a view drew right after a change calls
 * `flushViews` first. Returns the function that stops it.
 */
export function subscribeView(listener: ViewListener): () => void {
  viewListeners.push(listener);
  return () => {
    const at = viewListeners.indexOf(listener);
    if (at >= 0) viewListeners.splice(at, 1);
  };
}

/** Hands a committed record to every listener, and queues it for the views. */
export function deliver(record: ChangeRecord): void {
  pending.push(record);
  // A listener that writes (a panel committing its field) runs a transaction during delivery: its
  // record follows, after every listener has seen this one.
  if (delivering) return;
  delivering = true;
  try {
    while (pending.length > 0) {
      const next = pending.shift() as ChangeRecord;
      for (const listener of [...listeners]) {
        try {
          listener(next);
        } catch (error) {
          // One listener that fails must not keep the others, or autosave, from the change.
          console.error("Oyente del documento:", error);
        }
      }
      queueForViews(next);
    }
  } finally {
    delivering = false;
  }
}

function queueForViews(record: ChangeRecord): void {
  if (viewListeners.length === 0) return;
  viewPending.push(record);
  if (viewsQueued) return;
  viewsQueued = true;
  queueMicrotask(flushViews);
}

/**
 * Lets the views draw the changes so far at once, so that what they show can be read (a label's
 * drawn size, a row of the list). Does nothing when none is waiting.
 */
export function flushViews(): void {
  viewsQueued = false;
  // A view that reads another view while it draws gets what is drawn so far.
  if (viewsDrawing) return;
  viewsDrawing = true;
  try {
    while (viewPending.length > 0) {
      const batch = viewPending;
      viewPending = [];
      for (const listener of [...viewListeners]) {
        try {
          listener(batch);
        } catch (error) {
          console.error("Vista del documento:", error);
        }
      }
    }
  } finally {
    viewsDrawing = false;
  }
}
