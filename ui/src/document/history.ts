// Undo and redo from change records: a step is the records of one user action, and undoing it writes
// them back in reverse. What an action and its undo cost grows with what the action changed, not
// with the size of the design.
import type { ChangeRecord, PlacedLabel } from "./change-record.ts";
import type { Label } from "./label.ts";
import { largestLabelId } from "./label.ts";
import {
  deleteLabelIds,
  insertLabels,
  labelById,
  labelCounter,
  labels,
  markHistoryChanged,
  putLabel,
  replaceLabelList,
  restoreBackground,
  restoreDesignVersion,
  selection,
  setRecorder,
  transact,
  whenCommitted,
  writeLabelCounter,
  writePage,
  writeRepeat,
  writeSelection,
} from "./store.ts";

/** Most steps kept on the undo stack; the oldest is dropped beyond it. */
export const UNDO_MAX = 50;

/** One user action: its records in the order they were made, and the design's versions around it. */
export interface UndoStep {
  readonly records: readonly ChangeRecord[];
  readonly versionBefore: number;
  readonly versionAfter: number;
}

interface OpenStep {
  records: ChangeRecord[];
}

const undoStack: UndoStep[] = [];
const redoStack: UndoStep[] = [];
/** Lasting actions under way (a drag, a text edited in place, a run of arrow-key moves). */
const open: OpenStep[] = [];

export function undoSteps(): readonly UndoStep[] {
  return Object.freeze(undoStack.slice());
}

export function redoSteps(): readonly UndoStep[] {
  return Object.freeze(redoStack.slice());
}

function stepOf(records: ChangeRecord[]): UndoStep {
  return {
    records,
    versionBefore: records[0].version.from,
    versionAfter: records[records.length - 1].version.to,
  };
}

function push(records: ChangeRecord[]): void {
  undoStack.push(stepOf(records));
  redoStack.length = 0;
  while (undoStack.length > UNDO_MAX) undoStack.shift();
}

/** Whether a record changed only fields of labels (a drag's or a nudge's moves). */
function onlyFields(r: ChangeRecord): boolean {
  return (
    r.added.length === 0 &&
    r.removed.length === 0 &&
    r.order === null &&
    r.page === null &&
    r.background === null &&
    r.repeat === null
  );
}

/** Two records of field changes as one: each label as it was before the first and after the second. */
function joined(a: ChangeRecord, b: ChangeRecord): ChangeRecord {
  const updated = new Map(a.updated);
  for (const [id, u] of b.updated) {
    const earlier = updated.get(id);
    updated.set(
      id,
      earlier
        ? { from: earlier.from, to: u.to, keys: [...new Set([...earlier.keys, ...u.keys])] }
        : u,
    );
  }
  return { ...b, updated, version: { from: a.version.from, to: b.version.to } };
}

/** Adds a record to a list of records, joining field changes so that a long drag stays one record. */
function append(records: ChangeRecord[], r: ChangeRecord): void {
  const last = records[records.length - 1];
  if (last && onlyFields(last) && onlyFields(r)) records[records.length - 1] = joined(last, r);
  else records.push(r);
}

function sameFields(a: Label | undefined, b: Label | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) if (!Object.is(a[k], b[k])) return false;
  return true;
}

/** Whether the records, taken together, leave the design as they found it. */
export function changesNothing(records: readonly ChangeRecord[]): boolean {
  if (records.length === 0) return true;
  const first = new Map<number, Label>();
  const last = new Map<number, Label>();
  for (const r of records) {
    if (r.added.length || r.removed.length || r.order) return false;
    for (const [id, u] of r.updated) {
      if (!first.has(id)) first.set(id, u.from);
      last.set(id, u.to);
    }
  }
  for (const [id, from] of first) if (!sameFields(from, last.get(id))) return false;
  const ends = <T>(pick: (r: ChangeRecord) => { from: T; to: T } | null) => {
    const changes = records.map(pick).filter((c) => c !== null);
    return (
      changes.length === 0 ||
      JSON.stringify(changes[0].from) === JSON.stringify(changes[changes.length - 1].to)
    );
  };
  return (
    ends((r) => r.page) && ends((r) => r.repeat) && records.every((r) => r.background === null)
  );
}

/** Forgets both histories and any lasting action's records (a design loaded or started anew). */
function forget(): boolean {
  const had = undoStack.length > 0 || redoStack.length > 0;
  undoStack.length = 0;
  redoStack.length = 0;
  for (const step of open) step.records = [];
  return had;
}

/** Takes each committed record into the history; answers whether the stacks changed. */
function take(r: ChangeRecord): boolean {
  if (r.cause === "undo" || r.cause === "redo") return false;
  if (r.cause === "load" || r.cause === "new" || r.cause === "import") return forget() || true;
  if (r.version.from === r.version.to || r.step === "none") return false;
  if (r.step === "join") {
    // The late end of the newest action (a template's background arriving): undone with it.
    const top = undoStack[undoStack.length - 1];
    if (!top) return false;
    undoStack[undoStack.length - 1] = stepOf([...top.records, r]);
    return false;
  }
  if (r.step === "plain" && open.length > 0) {
    for (const step of open) append(step.records, r);
    return false;
  }
  push([r]);
  // An action inside a lasting one (a field committed as a drag starts) is a step of its own: the
  // lasting one now starts from what it left.
  for (const step of open) step.records = [];
  return true;
}

setRecorder(take);

/** An action that lasts (a drag): what it changes until `finish` is one step. */
export interface LastingStep {
  /** Ends the action: records one step when it changed the design. Returns whether it did. */
  finish(): boolean;
  /** Ends the action without recording anything. */
  drop(): void;
}

export function beginLastingStep(): LastingStep {
  const step: OpenStep = { records: [] };
  open.push(step);
  const leave = () => {
    const at = open.indexOf(step);
    if (at < 0) return false;
    open.splice(at, 1);
    return true;
  };
  let finished = false;
  return {
    finish() {
      if (finished) return false;
      finished = true;
      let recorded = false;
      // Records of a transaction still open belong to the action: it ends once they are in.
      whenCommitted(() => {
        if (!leave() || changesNothing(step.records)) return;
        push(step.records);
        for (const other of open) other.records = [];
        recorded = true;
        markHistoryChanged();
      });
      return recorded;
    },
    drop() {
      finished = true;
      leave();
    },
  };
}

/** Forgets both histories (the stacks are emptied and both buttons disabled). */
export function clearHistory(): void {
  if (forget()) markHistoryChanged();
}

/** Writes a record again, backwards (as before it) or forwards (as after it). */
function replay(record: ChangeRecord, back: boolean): void {
  if (record.order) {
    const wanted = back ? record.order.from : record.order.to;
    const arriving = new Map<number, Label>();
    for (const p of back ? record.removed : record.added) arriving.set(p.label.id, p.label);
    for (const [id, u] of record.updated) arriving.set(id, back ? u.from : u.to);
    const list: Label[] = [];
    for (const id of wanted) {
      const lb = arriving.get(id) ?? labelById(id);
      if (lb) list.push(lb);
    }
    replaceLabelList(list);
  } else {
    const leaving: readonly PlacedLabel[] = back ? record.added : record.removed;
    const arriving: readonly PlacedLabel[] = back ? record.removed : record.added;
    deleteLabelIds(leaving.map((p) => p.label.id));
    for (const [, u] of record.updated) putLabel(back ? u.from : u.to);
    // In ascending places: each lands where it stood, the ones before it being back already.
    for (const p of arriving) insertLabels([p.label], p.index);
  }
  if (record.page) {
    const p = back ? record.page.from : record.page.to;
    writePage(p.canvasW, p.canvasH);
  }
  if (record.background) restoreBackground(back ? record.background.from : record.background.to);
  if (record.repeat) writeRepeat(back ? record.repeat.from : record.repeat.to);
}

/**
 * Takes back the newest step. The selected label stays selected when the design still holds it,
 * and ids stay reserved once handed out. Returns the steps left, or null when there was none.
 */
export function undoStep(): number | null {
  const step = undoStack.pop();
  if (!step) return null;
  transact(
    () => {
      for (let i = step.records.length - 1; i >= 0; i--) replay(step.records[i], true);
      restoreDesignVersion(step.versionBefore);
      // A label brought back keeps its id: no later label may take it.
      writeLabelCounter(Math.max(labelCounter(), largestLabelId(labels())));
      const sel = selection();
      if (sel.selectedId !== null && !labelById(sel.selectedId)) writeSelection(null, []);
      redoStack.push(step);
      markHistoryChanged();
    },
    { cause: "undo", step: "none" },
  );
  return undoStack.length;
}

/** Makes the newest undone step again; the selection is cleared. Returns the undone steps left. */
export function redoStep(): number | null {
  const step = redoStack.pop();
  if (!step) return null;
  transact(
    () => {
      for (const r of step.records) replay(r, false);
      restoreDesignVersion(step.versionAfter);
      writeSelection(null, []);
      undoStack.push(step);
      markHistoryChanged();
    },
    { cause: "redo", step: "none" },
  );
  return redoStack.length;
}
