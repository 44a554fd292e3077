// What changed in the document, announced to whoever listens: the views redraw what a change touched
// and autosave writes after any edit. The document knows none of its listeners.

/** One change of the document state, as its listeners are told of it. */
export type DocChange =
  /**
   * The whole design was replaced by a record, a new or an emptied design: redraw everything. A
   * load is no edit, except an export file `imported` into the open project, which its current file
   * is then to hold.
   */
  | { type: "loaded"; imported?: boolean }
  /**
   * The label list was replaced by undo or redo, or by a template's labels; any label may differ.
   */
  | { type: "labels-replaced"; cause: "undo" | "redo" | "template" }
  /** Labels were appended (ids in list order). */
  | { type: "labels-added"; ids: number[] }
  | { type: "labels-removed"; ids: number[] }
  /** Fields of one label changed; `key` names the field, or is null when several may have. */
  | { type: "label-changed"; id: number; key: string | null }
  /** The page size changed. */
  | { type: "page" }
  /** The repeat of the ticket across the sheet was set, changed or removed. */
  | { type: "repeat" }
  /**
   * The background changed. `stored` is true when a record's background finished decoding: the
   * design itself did not change then.
   */
  | { type: "background"; stored?: boolean }
  /**
   * The project's name or current file changed; `opened` when a file was opened in its place,
   * `saved` when a save made a file current (it may lack changes made while its dialog was up).
   */
  | { type: "project"; opened?: boolean; saved?: boolean }
  /** The selected label changed (or was selected again); `previous` is the id selected before. */
  | { type: "selection"; previous: number | null }
  /** The undo or redo stack changed. */
  | { type: "history" }
  /** A message about the document for the status bar (a background that cannot be read). */
  | { type: "notice"; text: string };

export type DocListener = (changes: readonly DocChange[]) => void;

/** Whether a change alters the design that is saved, so that autosave must write it. */
export function isEdit(change: DocChange): boolean {
  switch (change.type) {
    case "labels-replaced":
    case "labels-added":
    case "labels-removed":
    case "label-changed":
    case "page":
    case "repeat":
      return true;
    case "background":
      return !change.stored;
    case "loaded":
      return change.imported === true;
    default:
      return false;
  }
}

const listeners: DocListener[] = [];
let pending: DocChange[] = [];
let depth = 0;
let delivering = false;

/**
 * Calls `listener` with the changes of every operation, once per operation, in the order they were
 * announced, as soon as the operation ends: for what must follow each change at once (autosave,
 * dialogs). Views that draw subscribe with `subscribeView`. Returns the function that stops it.
 */
export function subscribe(listener: DocListener): () => void {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}

/**
 * Calls `listener`, a view, once per task with every change announced in it, in order, when the
 * task's own code has ended and before the page is next drawn: several operations of one task (a
 * template applied, a paste, a load) redraw each view once. Code that reads what a view drew right
 * after a change calls `flushViews` first. Returns the function that stops it.
 */
export function subscribeView(listener: DocListener): () => void {
  viewListeners.push(listener);
  return () => {
    const at = viewListeners.indexOf(listener);
    if (at >= 0) viewListeners.splice(at, 1);
  };
}

const viewListeners: DocListener[] = [];
let viewPending: DocChange[] = [];
let viewsQueued = false;
let viewsDrawing = false;

/**
 * Gives `batch` to each of `subscribers` as they stand now: one that fails must not keep the others,
 * or autosave, from the change.
 */
function callEach(
  subscribers: readonly DocListener[],
  batch: readonly DocChange[],
  what: string,
): void {
  for (const listener of [...subscribers]) {
    try {
      listener(batch);
    } catch (error) {
      console.error(what, error);
    }
  }
}

function queueForViews(batch: readonly DocChange[]): void {
  if (viewListeners.length === 0) return;
  viewPending.push(...batch);
  if (viewsQueued) return;
  viewsQueued = true;
  queueMicrotask(flushViews);
}

/**
 * Lets the views draw the changes announced so far at once, so that what they show can be read (a
 * label's drawn size, a row of the list). Does nothing when none is waiting.
 */
export function flushViews(): void {
  viewsQueued = false;
  // A view that reads another view while it draws gets what is drawn so far.
  if (viewsDrawing) return;
  viewsDrawing = true;
  try {
    // A view that changes the document while it draws (a panel committing its field) announces
    // changes of its own: they follow in a batch of their own, after every view has seen this one.
    while (viewPending.length > 0) {
      const batch = viewPending;
      viewPending = [];
      callEach(viewListeners, batch, "Vista del documento:");
    }
  } finally {
    viewsDrawing = false;
  }
}

function deliver(): void {
  // A listener that changes the document (a panel committing its field) announces during delivery:
  // its changes follow in a batch of their own, after every listener has seen this one.
  if (delivering) return;
  delivering = true;
  try {
    while (pending.length > 0) {
      const batch = pending;
      pending = [];
      callEach(listeners, batch, "Oyente del documento:");
      queueForViews(batch);
    }
  } finally {
    delivering = false;
  }
}

/** Announces a change; inside `changeDocument` it waits for the end of the operation. */
export function announce(change: DocChange): void {
  pending.push(change);
  if (depth === 0) deliver();
}

/**
 * Runs one operation on the document; the changes it announces reach the listeners together when
 * the outermost operation ends, so that every view redraws once per operation.
 */
export function changeDocument<T>(run: () => T): T {
  depth += 1;
  try {
    return run();
  } finally {
    depth -= 1;
    if (depth === 0) deliver();
  }
}

/** The ids of the labels whose own fields changed in `changes`, each once. */
export function changedLabelIds(changes: readonly DocChange[]): Set<number> {
  const ids = new Set<number>();
  for (const c of changes) if (c.type === "label-changed") ids.add(c.id);
  return ids;
}

/** Whether `changes` replace every label (a load, an undo or a redo). */
export function replacesLabels(changes: readonly DocChange[]): boolean {
  return changes.some((c) => c.type === "loaded" || c.type === "labels-replaced");
}
