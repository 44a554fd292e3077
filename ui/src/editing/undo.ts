// Undo and redo of the document's labels: each user action records, as one step, the state it found
// when it started. An action that ends without changing anything records nothing, so every undo
// visibly takes back one action.
import { backgroundChanged, historyChanged, replaceLabels } from "../document/changes.ts";
import { doc, coverLabelIds } from "../document/state.ts";
import { announce, changeDocument } from "../document/store.ts";
import {
  backgroundKey,
  dropUnusedBackgrounds,
  restoreBackground,
} from "./background-checkpoints.ts";
import {
  pushCheckpoint,
  redoneStatus,
  snapshotBackground,
  snapshotLabels,
  snapshotPage,
  snapshotRepeat,
  snapshotText,
  stepBack,
  stepForward,
  undoneStatus,
} from "./history.ts";
import { setInfo } from "./screen.ts";

export { UNDO_MAX } from "./history.ts";

function currentSnapshot(): string {
  return snapshotText(doc.labels, doc.canvasW, doc.canvasH, backgroundKey(), doc.repeat);
}

/** Puts back the repeat a checkpoint holds (none for a page that did not repeat). */
function restoreSnapshotRepeat(text: string): void {
  const repeat = snapshotRepeat(text);
  if (JSON.stringify(repeat) === JSON.stringify(doc.repeat)) return;
  doc.repeat = repeat;
  announce({ type: "repeat" });
}

/** Brings back the background a checkpoint names, and lets go of those no checkpoint names. */
function restoreSnapshotBackground(text: string): void {
  const { canvasW, canvasH, background } = snapshotPage(text);
  if (background > 0 && restoreBackground(background, canvasW, canvasH)) backgroundChanged();
  dropUnheldBackgrounds();
}

function dropUnheldBackgrounds(): void {
  const open = openSteps.map((s) => snapshotBackground(s.before));
  dropUnusedBackgrounds([...doc.undoStack, ...doc.redoStack].map(snapshotBackground).concat(open));
}

/** Brings "↩ Deshacer" and "↪ Rehacer" in line with the two stacks. */
export function updateUndoButtons(): void {
  historyChanged();
}

function record(before: string): boolean {
  if (!pushCheckpoint(doc, before)) return false;
  dropUnheldBackgrounds();
  historyChanged();
  return true;
}

/**
 * Records the state as it is now as an undo step, unless it equals the newest one. For actions that
 * change the design without announcing it (a template applied): call it before they start.
 */
export function snapshotForUndo(): void {
  closeBurst();
  record(currentSnapshot());
}

/** An action under way: the state it started from, recorded by `finish` when the action changed it. */
export interface UndoStep {
  before: string;
  /** Ends the action: records one step when the design differs from `before`. Returns whether it did. */
  finish(): boolean;
  /** Ends the action without recording anything (it was cancelled and put back). */
  drop(): void;
}

const openSteps: UndoStep[] = [];

/**
 * Starts an action that lasts (a drag, a resize, editing a text in place): the state now is what one
 * undo brings back once it ends.
 */
export function beginUndoStep(): UndoStep {
  closeBurst();
  const step = {
    before: currentSnapshot(),
    finish() {
      const at = openSteps.indexOf(step);
      if (at < 0) return false;
      openSteps.splice(at, 1);
      const now = currentSnapshot();
      if (now === step.before || !record(step.before)) return false;
      // An action inside a lasting one (a field committed as a drag starts) is a step of its own:
      // the lasting one now starts from what it left.
      for (const other of openSteps) other.before = now;
      return true;
    },
    drop() {
      const at = openSteps.indexOf(step);
      if (at >= 0) openSteps.splice(at, 1);
    },
  };
  openSteps.push(step);
  return step;
}

/** Runs one action at once (a panel edit, a paste, an alignment) as one undo step. */
export function undoable<T>(run: () => T): T {
  // One operation: the views hear of the change and of the new step together.
  return changeDocument(() => {
    const step = beginUndoStep();
    try {
      return run();
    } finally {
      step.finish();
    }
  });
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
  const step = beginUndoStep();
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
  doc.undoStack.length = 0;
  doc.redoStack.length = 0;
  historyChanged();
}

/** Returns the labels to the state before the newest step; the current state can be redone. */
export function undo(): void {
  closeBurst();
  const text = stepBack(doc, currentSnapshot());
  if (text === null) return;
  const restored = snapshotLabels(text);
  // Ids stay reserved once handed out, so a redone label never shares an id with a newer one.
  coverLabelIds(restored);
  changeDocument(() => {
    // The selected label stays selected when the checkpoint holds it.
    if (!restored.some((lb) => lb.id === doc.selectedId)) doc.selectedId = null;
    restoreSnapshotBackground(text);
    restoreSnapshotRepeat(text);
    replaceLabels(restored, "undo");
    historyChanged();
  });
  setInfo(undoneStatus(doc.undoStack.length));
}

/** Re-applies the newest undone state; the selection is cleared. */
export function redo(): void {
  closeBurst();
  const text = stepForward(doc, currentSnapshot());
  if (text === null) return;
  changeDocument(() => {
    doc.selectedId = null;
    restoreSnapshotBackground(text);
    restoreSnapshotRepeat(text);
    replaceLabels(snapshotLabels(text), "redo");
    historyChanged();
  });
  setInfo(redoneStatus(doc.redoStack.length));
}
