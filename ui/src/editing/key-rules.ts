// Which editing command a key press stands for, given where the keyboard focus is.

/** The parts of a key event the table reads. */
export interface KeyPress {
  key: string;
  /** Physical key ("KeyZ"), read when the layout gives no Latin letter (Cyrillic, Greek…). */
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export type KeyCommand =
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "duplicate" }
  | { kind: "delete" }
  | { kind: "selectAll" }
  | { kind: "nudge"; dx: number; dy: number };

export interface KeyContext {
  /** The focus is in an input field, a text area or a list. */
  inField: boolean;
  /** A label is selected. */
  hasSelection: boolean;
}

const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/** Page px an arrow key moves the selected label: 1, or 10 with Shift. */
export const NUDGE_PX = 1;
export const NUDGE_SHIFT_PX = 10;

/** Delay after the last arrow-key release before the moves become one checkpoint. */
export const NUDGE_CHECKPOINT_MS = 400;

export function isArrowKey(key: string): boolean {
  return Object.prototype.hasOwnProperty.call(ARROWS, key);
}

/**
 * The command of a key press, or null when the key is not the editing tools' (the zoom keys are the
 * work area's). Ctrl stands also for the Command key.
 */
export function keyCommand(k: KeyPress, ctx: KeyContext): KeyCommand | null {
  const ctrl = k.ctrlKey || k.metaKey;
  if (ctrl && !k.altKey) {
    const key = /^[a-z]$/i.test(k.key)
      ? k.key.toLowerCase()
      : /^Key[A-Z]$/.test(k.code ?? "")
        ? (k.code as string).slice(3).toLowerCase()
        : k.key;
    if (key === "z") return k.shiftKey ? { kind: "redo" } : { kind: "undo" };
    if (key === "y") return { kind: "redo" };
    if (key === "d") return { kind: "duplicate" };
    // In a field Ctrl+A selects the field's text, as everywhere.
    if (key === "a" && !k.shiftKey && !ctx.inField) return { kind: "selectAll" };
    return null;
  }
  if (ctrl || k.altKey || ctx.inField || !ctx.hasSelection) return null;
  if (k.key === "Delete") return { kind: "delete" };
  const arrow = ARROWS[k.key];
  if (arrow) {
    const step = k.shiftKey ? NUDGE_SHIFT_PX : NUDGE_PX;
    return { kind: "nudge", dx: arrow[0] * step, dy: arrow[1] * step };
  }
  return null;
}
