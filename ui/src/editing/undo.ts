// Undo and redo as the user meets them: one step per action, the status texts, and the actions that
// last (a drag, a text edited in place, a run of arrow-key moves) kept as one step each.
import {
  beginLastingStep,
  clearHistory,
  redoStep,
  undoStep,
  type LastingStep,
} from "../document/history.ts";
import { historyChanged, transact } from "../document/changes.ts";
import { redoneStatus, undoneStatus } from "./undo-texts.ts";
import { setInfo } from "./screen.ts";

export { UNDO_MAX } from "../document/history.ts";

/** Brings "↩ Deshacer" and "↪ Rehacer" in line with the two stacks. */
export function updateUndoButtons(): void {
  historyChanged();
}

/** An action under way that lasts: what it changes until it is finished is one undo step. */
export type UndoStep = LastingStep;

/**
 * Starts an action that lasts (a drag, a resize, editing a text in place): what the design is now
 * is what one undo brings back once it ends.
 */
export function beginUndoStep(): UndoStep {
  closeBurst();
  return beginLastingStep();
}

/**
 * Runs one action at once (a panel edit, a paste, an alignment) as one transaction and one undo
 * step of its own, even while a lasting action is under way.
 */
export function undoable<T>(run: () => T): T {
  closeBurst();
  return transact(run, { step: "own" });
}

/** A run of repeated small actions (arrow-key moves) that makes one step, and what ends it. */
let burst: { key: string; step: UndoStep; timer: ReturnType<typeof setTimeout> | null } | null =
  null;

/**
 * Joins the action about to happen to the run of actions of the same `key`, or starts a run. The
 * run stays open until `endBurstAfter`'s wait passes, another action starts, or an undo.
 */
export function continueBurst(key: string): void {
  if (burst && burst.key === key) {
    if (burst.timer !== null) clearTimeout(burst.timer);
    burst.timer = null;
    return;
  }
  closeBurst();
  const step = beginLastingStep();
  burst = { key, step, timer: null };
}

/** Ends the open run `ms` after now, unless it is continued in between. */
export function endBurstAfter(ms: number): void {
  if (!burst) return;
  if (burst.timer !== null) clearTimeout(burst.timer);
  burst.timer = setTimeout(closeBurst, ms);
}

/** Ends the open run of repeated actions now, recording its step. */
export function closeBurst(): void {
  const open = burst;
  if (!open) return;
  burst = null;
  if (open.timer !== null) clearTimeout(open.timer);
  open.step.finish();
}

/** Forgets both histories, as loading a project or starting a new one does. */
export function clearUndoHistory(): void {
  if (burst) {
    if (burst.timer !== null) clearTimeout(burst.timer);
    burst.step.drop();
    burst = null;
  }
  clearHistory();
}

/** Takes back the newest step; it can be redone. */
export function undo(): void {
  closeBurst();
  const left = undoStep();
  if (left !== null) setInfo(undoneStatus(left));
}

/** Makes the newest undone step again; the selection is cleared. */
export function redo(): void {
  closeBurst();
  const left = redoStep();
  if (left !== null) setInfo(redoneStatus(left));
}
