// The document store: the design's one copy, held here privately. Every write is an operation of this
// module and runs inside a transaction; each transaction ends in one change record (labels added,
// changed from → to or removed; page, background, repeat, project and selection from → to) that the
// history, autosave and the views receive. Records handed out are frozen: a write that goes around
// the store fails at once instead of leaving the views, autosave and the history behind.
import type { Label } from "./label.ts";
import type { SheetRepeat } from "../repeat/sheet-repeat.ts";
import type {
  BackgroundPicture,
  Cause,
  Change,
  ChangeRecord,
  PageSize,
  PdfSource,
  PlacedLabel,
  ProjectIdentity,
  SelectionState,
  StepKind,
  UpdatedLabel,
} from "./change-record.ts";
import { deliver } from "./listeners.ts";
import { DEFAULT_CANVAS_H, DEFAULT_CANVAS_W, DEFAULT_PROJECT_NAME } from "./start.ts";

interface State {
  labels: readonly Label[];
  selection: SelectionState;
  labelCounter: number;
  page: PageSize;
  background: BackgroundPicture | null;
  pdf: PdfSource;
  repeat: SheetRepeat | null;
  project: ProjectIdentity;
}

/** Development builds (the tests') freeze every list handed out too, not only the records. */
const FREEZE_LISTS = typeof __VELUMO_DEV__ !== "undefined" && __VELUMO_DEV__;

const NO_PDF: PdfSource = Object.freeze({ doc: null, currentPage: 1, totalPages: 1 });
const NO_SELECTION: SelectionState = Object.freeze({ selectedId: null, ids: Object.freeze([]) });

function startState(): State {
  return {
    labels: Object.freeze([]),
    selection: NO_SELECTION,
    labelCounter: 0,
    page: Object.freeze({ canvasW: DEFAULT_CANVAS_W, canvasH: DEFAULT_CANVAS_H }),
    background: null,
    pdf: NO_PDF,
    repeat: null,
    project: Object.freeze({ name: DEFAULT_PROJECT_NAME, filePath: null }),
  };
}

// ---- The state --------------------------------------------------------------------------------

/** The committed state, or the state being written while a transaction is open. */
let state: State = startState();
/** Every label by id, always in line with `state.labels`. */
const byId = new Map<number, Label>();
/**
 * Where each id sits in `state.labels`, or null after the list changed shape. Building it costs
 * milliseconds on a large design, so a few lookups scan the list instead (see `placeOf`).
 */
let indexOf: Map<number, number> | null = new Map();
/** Lookups by scanning since the list last changed shape; past a few, the map is built. */
let scans = 0;
const SCANS_BEFORE_MAP = 16;
/** Bumped by every change of the design (labels, page, background, repeat); see `designVersion`. */
let version = 0;
let lastVersion = 0;
/** Pictures decoded for backgrounds read from a record. */
const decodedPictures = new WeakMap<
  BackgroundPicture,
  { image: CanvasImageSource; naturalW: number; naturalH: number }
>();

export function labels(): readonly Label[] {
  return state.labels;
}

export function labelById(id: number): Label | undefined {
  return byId.get(id);
}

export function selection(): SelectionState {
  return state.selection;
}

export function labelCounter(): number {
  return state.labelCounter;
}

export function page(): PageSize {
  return state.page;
}

export function background(): BackgroundPicture | null {
  return state.background;
}

/** The background as drawn: its own picture, or the one decoded from its stored text. */
export function backgroundImage(
  bg: BackgroundPicture | null = state.background,
): { image: CanvasImageSource; naturalW: number; naturalH: number } | null {
  if (!bg) return null;
  if (bg.image) return { image: bg.image, naturalW: bg.naturalW, naturalH: bg.naturalH };
  return decodedPictures.get(bg) ?? null;
}

export function pdf(): PdfSource {
  return state.pdf;
}

export function repeat(): SheetRepeat | null {
  return state.repeat;
}

export function project(): ProjectIdentity {
  return state.project;
}

/**
 * A number that names the design as it is: every change of labels, page, background or repeat
 * gives a new one, and undo and redo bring back the one the design had. A file that holds a version
 * holds that design.
 */
export function designVersion(): number {
  return version;
}

// ---- Frozen records ---------------------------------------------------------------------------

/** A label as the store keeps it: a frozen copy, so that only the store's operations change it. */
function sealLabel(lb: Label): Label {
  return Object.isFrozen(lb) ? lb : Object.freeze({ ...lb });
}

function sealRepeat(r: SheetRepeat | null): SheetRepeat | null {
  if (r === null || Object.isFrozen(r)) return r;
  return Object.freeze({
    ...r,
    labelIds: r.labelIds ? Object.freeze([...r.labelIds]) : null,
  }) as SheetRepeat;
}

// ---- Transactions -----------------------------------------------------------------------------

interface Touch {
  /** The label as the transaction found it, or undefined when it did not exist. */
  before: Label | undefined;
  keys: Set<string> | null;
}

interface Draft {
  before: State;
  /** The working list, a copy made at the first label written. */
  list: Label[] | null;
  touched: Map<number, Touch>;
  reshaped: boolean;
  /** The whole list was replaced, so the labels kept may have changed order. */
  replaced: boolean;
  cause: Cause | null;
  step: StepKind;
  restoreVersion: number | null;
  nameTyped: boolean;
  projectShown: boolean;
  saved: boolean;
  opened: boolean;
  history: boolean;
  decoded: boolean;
  notices: string[];
}

let draft: Draft | null = null;
let depth = 0;

export interface TransactionOptions {
  cause?: Cause;
  step?: StepKind;
}

const STEP_RANK: Record<StepKind, number> = { plain: 0, own: 1, join: 2, none: 3 };

/**
 * Runs `run` as one transaction: everything it writes reaches the listeners as one change record
 * when the outermost transaction ends. Options of an inner transaction add to the outer one's.
 */
export function transact<T>(run: () => T, options: TransactionOptions = {}): T {
  if (!draft) draft = openDraft();
  const d = draft;
  if (options.cause && d.cause === null) d.cause = options.cause;
  if (options.step && STEP_RANK[options.step] > STEP_RANK[d.step]) d.step = options.step;
  depth += 1;
  try {
    return run();
  } finally {
    depth -= 1;
    if (depth === 0) {
      draft = null;
      commit(d);
    }
  }
}

function openDraft(): Draft {
  return {
    before: state,
    list: null,
    touched: new Map(),
    reshaped: false,
    replaced: false,
    cause: null,
    step: "plain",
    restoreVersion: null,
    nameTyped: false,
    projectShown: false,
    saved: false,
    opened: false,
    history: false,
    decoded: false,
    notices: [],
  };
}

/** The open transaction, opening one around `write` when none is. */
function writing(write: (d: Draft) => void): void {
  if (draft) write(draft);
  else transact(() => write(draft as Draft));
}

function workingList(d: Draft): Label[] {
  if (!d.list) {
    d.list = state.labels.slice();
    state = { ...state, labels: d.list };
  }
  return d.list;
}

function touch(d: Draft, id: number, keys: readonly string[] | null): void {
  let t = d.touched.get(id);
  if (!t) {
    t = { before: byId.get(id), keys: new Set() };
    d.touched.set(id, t);
  }
  if (keys === null) t.keys = null;
  else if (t.keys) for (const k of keys) t.keys.add(k);
}

/** Where the label record `lb` sits in the current list, or -1. */
function placeOf(lb: Label): number {
  if (!indexOf && ++scans > SCANS_BEFORE_MAP) {
    const map = new Map<number, number>();
    state.labels.forEach((other, i) => map.set(other.id, i));
    indexOf = map;
  }
  if (!indexOf) return state.labels.indexOf(lb);
  return indexOf.get(lb.id) ?? -1;
}

/** Called before the list changes shape: places known so far no longer hold. */
function reshape(d: Draft): void {
  d.reshaped = true;
  indexOf = null;
  scans = 0;
}

/** The places of `records` in `list`, by scanning for a few and through a map for many. */
function placesIn(list: readonly Label[], records: readonly Label[]): number[] {
  if (records.length <= SCANS_BEFORE_MAP) return records.map((lb) => list.indexOf(lb));
  const map = new Map<Label, number>();
  list.forEach((lb, i) => map.set(lb, i));
  return records.map((lb) => map.get(lb) ?? -1);
}

// ---- Writes -----------------------------------------------------------------------------------

/**
 * Puts labels into the list at `at` (by default on top of the drawing order). A label whose id is
 * already in the list takes its place instead.
 */
export function insertLabels(added: readonly Label[], at?: number): void {
  if (added.length === 0) return;
  writing((d) => {
    const list = workingList(d);
    const fresh: Label[] = [];
    for (const raw of added) {
      const lb = sealLabel(raw);
      if (byId.has(lb.id)) {
        replaceInPlace(d, lb);
        continue;
      }
      touch(d, lb.id, null);
      byId.set(lb.id, lb);
      fresh.push(lb);
    }
    if (fresh.length === 0) return;
    reshape(d);
    const where = at === undefined ? list.length : Math.max(0, Math.min(at, list.length));
    list.splice(where, 0, ...fresh);
  });
}

function replaceInPlace(d: Draft, lb: Label): void {
  const list = workingList(d);
  const old = byId.get(lb.id);
  const i = old ? placeOf(old) : -1;
  if (i < 0) return;
  touch(d, lb.id, null);
  list[i] = lb;
  byId.set(lb.id, lb);
}

/** Sets fields of the label with `id`; an unknown id, or values it already has, change nothing. */
export function patchLabel(id: number, patch: Readonly<Record<string, unknown>>): void {
  const old = byId.get(id);
  if (!old) return;
  const keys = Object.keys(patch).filter(
    (k) => !Object.is(old[k], patch[k]) || !Object.prototype.hasOwnProperty.call(old, k),
  );
  if (keys.length === 0) return;
  writing((d) => {
    const list = workingList(d);
    const i = placeOf(old);
    if (i < 0) return;
    touch(d, id, keys);
    const next = Object.freeze({ ...old, ...patch }) as Label;
    list[i] = next;
    byId.set(id, next);
  });
}

/** Puts `lb` in place of the label with its id, every field as given (undo and redo). */
export function putLabel(lb: Label): void {
  if (!byId.has(lb.id)) return;
  writing((d) => replaceInPlace(d, sealLabel(lb)));
}

/** Takes the labels with `ids` out of the list; unknown ids are passed over. */
export function deleteLabelIds(ids: Iterable<number>): void {
  const gone = new Set<number>();
  for (const id of ids) if (byId.has(id)) gone.add(id);
  if (gone.size === 0) return;
  writing((d) => {
    const list = workingList(d);
    reshape(d);
    for (const id of gone) {
      touch(d, id, null);
      byId.delete(id);
    }
    let w = 0;
    for (let r = 0; r < list.length; r++) if (!gone.has(list[r].id)) list[w++] = list[r];
    list.length = w;
  });
}

/** Replaces the whole list (a record loaded, a template's labels, an order brought back). */
export function replaceLabelList(next: readonly Label[]): void {
  writing((d) => {
    const list = workingList(d);
    reshape(d);
    d.replaced = true;
    for (const lb of list) {
      touch(d, lb.id, null);
      byId.delete(lb.id);
    }
    list.length = 0;
    for (const raw of next) {
      const lb = sealLabel(raw);
      touch(d, lb.id, null);
      byId.set(lb.id, lb);
      list.push(lb);
    }
  });
}

export function writeSelection(selectedId: number | null, ids: readonly number[]): void {
  writing(() => {
    const chosen = selectedId === null ? [] : ids.includes(selectedId) ? ids : [...ids, selectedId];
    state = { ...state, selection: Object.freeze({ selectedId, ids: Object.freeze([...chosen]) }) };
  });
}

export function writeLabelCounter(n: number): void {
  writing(() => {
    state = { ...state, labelCounter: n };
  });
}

export function writePage(canvasW: number, canvasH: number): void {
  writing(() => {
    state = { ...state, page: Object.freeze({ canvasW, canvasH }) };
  });
}

export function writeBackground(bg: BackgroundPicture | null): void {
  writing(() => {
    state = { ...state, background: bg === null ? null : Object.freeze({ ...bg }) };
  });
}

/** Puts back a background held by the history as it is, decoded picture and all. */
export function restoreBackground(bg: BackgroundPicture | null): void {
  writing(() => {
    state = { ...state, background: bg };
  });
}

export function writePdf(source: PdfSource): void {
  writing(() => {
    state = { ...state, pdf: Object.freeze({ ...source }) };
  });
}

export function writeRepeat(r: SheetRepeat | null): void {
  writing(() => {
    state = { ...state, repeat: sealRepeat(r) };
  });
}

export function writeProject(identity: Partial<ProjectIdentity>): void {
  writing(() => {
    state = { ...state, project: Object.freeze({ ...state.project, ...identity }) };
  });
}

/** Marks the open transaction's project change as typed in the name field. */
export function markNameTyped(): void {
  writing((d) => (d.nameTyped = true));
}

/** Marks the open transaction as one whose project name is to be shown again, changed or not. */
export function markProjectShown(): void {
  writing((d) => (d.projectShown = true));
}

/** Marks the open transaction as the save that made a file current. */
export function markSaved(): void {
  writing((d) => (d.saved = true));
}

/** Marks the open transaction as a file opened in place of the design. */
export function markOpened(): void {
  writing((d) => (d.opened = true));
}

/** Tells the views that the undo or redo history changed. */
export function markHistoryChanged(): void {
  if (!draft && committing) committing.history = true;
  else writing((d) => (d.history = true));
}

/** Whether a transaction is open. */
export function inTransaction(): boolean {
  return draft !== null;
}

/** Undo and redo: the design becomes the one a step recorded, under the version it had then. */
export function restoreDesignVersion(v: number): void {
  writing((d) => (d.restoreVersion = v));
}

/** A message about the document for the status bar. */
export function addNotice(text: string): void {
  writing((d) => d.notices.push(text));
}

/**
 * The picture of `bg` has been decoded: it is kept for `bg` wherever it comes back (undo, redo),
 * and drawn now when `bg` is the background.
 */
export function backgroundDecoded(
  bg: BackgroundPicture,
  image: CanvasImageSource,
  naturalW: number,
  naturalH: number,
): void {
  decodedPictures.set(bg, { image, naturalW, naturalH });
  if (state.background === bg) writing((d) => (d.decoded = true));
}

/** Every value back to the start values: an empty A4 design named "Sin título". */
export function writeStartValues(): void {
  writing(() => {
    replaceLabelList([]);
    const start = startState();
    state = { ...start, labels: state.labels };
  });
}

// ---- Commit -----------------------------------------------------------------------------------

function sameRepeat(a: SheetRepeat | null, b: SheetRepeat | null): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

function changeOf<T>(from: T, to: T, same: (a: T, b: T) => boolean): Change<T> | null {
  return same(from, to) ? null : { from, to };
}

function samePage(a: PageSize, b: PageSize): boolean {
  return a.canvasW === b.canvasW && a.canvasH === b.canvasH;
}

function sameSelection(a: SelectionState, b: SelectionState): boolean {
  return (
    a.selectedId === b.selectedId &&
    a.ids.length === b.ids.length &&
    a.ids.every((id, i) => id === b.ids[i])
  );
}

function samePdf(a: PdfSource, b: PdfSource): boolean {
  return a.doc === b.doc && a.currentPage === b.currentPage && a.totalPages === b.totalPages;
}

function sameProject(a: ProjectIdentity, b: ProjectIdentity): boolean {
  return a.name === b.name && a.filePath === b.filePath;
}

/** The fields in which two records of one label differ, among `keys` (all fields when null). */
function differingKeys(a: Label, b: Label, keys: Set<string> | null): string[] {
  const names = keys ?? new Set([...Object.keys(a), ...Object.keys(b)]);
  const out: string[] = [];
  for (const k of names) {
    if (!Object.is(a[k], b[k]) || Object.hasOwn(a, k) !== Object.hasOwn(b, k)) out.push(k);
  }
  return out;
}

/** The labels changed by a transaction, and whether the labels kept also kept their order. */
function labelChanges(d: Draft): Pick<ChangeRecord, "added" | "removed" | "updated" | "order"> {
  const updated = new Map<number, UpdatedLabel>();
  const arrived: Label[] = [];
  const left: Label[] = [];
  for (const [id, t] of d.touched) {
    const now = byId.get(id);
    if (t.before === undefined) {
      if (now) arrived.push(now);
    } else if (!now) {
      left.push(t.before);
    } else if (t.before !== now) {
      const keys = differingKeys(t.before, now, t.keys);
      if (keys.length) updated.set(id, { from: t.before, to: now, keys });
    }
  }
  const placed = (records: Label[], list: readonly Label[]): PlacedLabel[] => {
    const places = placesIn(list, records);
    return records
      .map((label, k) => ({ label, index: places[k] }))
      .sort((a, b) => a.index - b.index);
  };
  const added = placed(arrived, state.labels);
  const removed = placed(left, d.before.labels);
  let order: Change<readonly number[]> | null = null;
  // Insertions and removals leave the labels kept in their order; only a list replaced may not.
  if (d.replaced && !keptOrder(d.before.labels, state.labels)) {
    order = {
      from: Object.freeze(d.before.labels.map((lb) => lb.id)),
      to: Object.freeze(state.labels.map((lb) => lb.id)),
    };
  }
  return { added, removed, updated, order };
}

/** Whether the labels in both lists appear in the same order in each. */
function keptOrder(before: readonly Label[], after: readonly Label[]): boolean {
  const inAfter = new Set(after.map((lb) => lb.id));
  const inBefore = new Set(before.map((lb) => lb.id));
  const kept = before.filter((lb) => inAfter.has(lb.id));
  let k = 0;
  for (const lb of after) {
    if (!inBefore.has(lb.id)) continue;
    if (kept[k++].id !== lb.id) return false;
  }
  return true;
}

/** Drops a selection of labels that are gone: a selected label missing clears the selection. */
function keepSelectionValid(): void {
  const sel = state.selection;
  if (sel.selectedId === null) return;
  if (!byId.has(sel.selectedId)) {
    state = { ...state, selection: NO_SELECTION };
    return;
  }
  if (sel.ids.every((id) => byId.has(id))) return;
  state = {
    ...state,
    selection: Object.freeze({
      selectedId: sel.selectedId,
      ids: Object.freeze(sel.ids.filter((id) => byId.has(id))),
    }),
  };
}

/** Work to run once the open transaction has committed, before its record is delivered. */
const afterCommit: (() => void)[] = [];
/** The record being committed: the history may still mark it as one that changed its stacks. */
let committing: { history: boolean } | null = null;

/**
 * Runs `fn` now when no transaction is open, otherwise once the open one has committed (after the
 * history has seen its record, before the listeners do).
 */
export function whenCommitted(fn: () => void): void {
  if (draft) afterCommit.push(fn);
  else fn();
}

function commit(d: Draft): void {
  // Freezing a long list costs milliseconds in the page's script engine, and makes reading it
  // slower: development builds freeze it, shipped builds rely on the type checker for it.
  if (d.list && FREEZE_LISTS) Object.freeze(d.list);
  if (d.touched.size) keepSelectionValid();
  const before = d.before;
  const labelPart = labelChanges(d);
  const page = changeOf(before.page, state.page, samePage);
  const background = changeOf(before.background, state.background, Object.is);
  const repeat = changeOf(before.repeat, state.repeat, sameRepeat);
  const designChanged =
    labelPart.added.length > 0 ||
    labelPart.removed.length > 0 ||
    labelPart.updated.size > 0 ||
    labelPart.order !== null ||
    page !== null ||
    background !== null ||
    repeat !== null;
  const from = version;
  if (d.restoreVersion !== null) version = d.restoreVersion;
  else if (designChanged) version = ++lastVersion;
  const record: ChangeRecord = {
    cause: d.cause ?? "action",
    step: d.step,
    ...labelPart,
    page,
    background,
    repeat,
    pdf: changeOf(before.pdf, state.pdf, samePdf),
    project: changeOf(before.project, state.project, sameProject),
    selection: changeOf(before.selection, state.selection, sameSelection),
    version: { from, to: version },
    nameTyped: d.nameTyped,
    projectShown: d.projectShown,
    saved: d.saved,
    opened: d.opened,
    history: d.history,
    decoded: d.decoded,
    notices: d.notices,
  };
  const changed = designChanged || hasOtherChange(record);
  committing = { history: record.history };
  try {
    if (changed && recorder) {
      try {
        if (recorder(record)) committing.history = true;
      } catch (error) {
        console.error("Historial de deshacer:", error);
      }
    }
    for (const fn of afterCommit.splice(0)) fn();
  } finally {
    const history = committing.history;
    committing = null;
    if (changed || history) deliver(history === record.history ? record : { ...record, history });
  }
}

function hasOtherChange(r: ChangeRecord): boolean {
  return (
    r.pdf !== null ||
    r.project !== null ||
    r.selection !== null ||
    r.history ||
    r.projectShown ||
    r.decoded ||
    r.saved ||
    r.opened ||
    r.notices.length > 0 ||
    r.cause === "load" ||
    r.cause === "new" ||
    r.cause === "import" ||
    r.cause === "signed-out"
  );
}

// ---- The history's hook ----------------------------------------------------------------------

/** The history's hook: it sees each record first and answers whether its stacks changed. */
let recorder: ((record: ChangeRecord) => boolean) | null = null;

export function setRecorder(hook: (record: ChangeRecord) => boolean): void {
  recorder = hook;
}
