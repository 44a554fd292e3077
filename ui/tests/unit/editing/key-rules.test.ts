// The table of editing keys and where each acts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { keyCommand, type KeyPress } from "../../../src/editing/key-rules.ts";

function press(spec: string): KeyPress {
  const parts = spec.split("+");
  const key = parts.pop() as string;
  return {
    key,
    ctrlKey: parts.includes("Ctrl"),
    metaKey: parts.includes("Meta"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
  };
}

test("keys by focus and selection", () => {
  const free = { inField: false, hasSelection: true };
  const field = { inField: true, hasSelection: true };
  const none = { inField: false, hasSelection: false };
  const rows: [string, typeof free, unknown][] = [
    ["Ctrl+z", free, { kind: "undo" }],
    ["Ctrl+z", field, { kind: "undo" }],
    ["Meta+z", none, { kind: "undo" }],
    ["Ctrl+Shift+Z", field, { kind: "redo" }],
    ["Ctrl+y", field, { kind: "redo" }],
    ["Ctrl+Y", none, { kind: "redo" }],
    ["Ctrl+d", none, { kind: "duplicate" }],
    ["Ctrl+d", field, { kind: "duplicate" }],
    ["Ctrl+a", free, { kind: "selectAll" }],
    ["Ctrl+A", none, { kind: "selectAll" }],
    ["Ctrl+a", field, null],
    ["Ctrl+Shift+A", free, null],
    ["Delete", free, { kind: "delete" }],
    ["Delete", field, null],
    ["Delete", none, null],
    ["Backspace", free, null],
    ["ArrowRight", free, { kind: "nudge", dx: 1, dy: 0 }],
    ["Shift+ArrowRight", free, { kind: "nudge", dx: 10, dy: 0 }],
    ["ArrowLeft", free, { kind: "nudge", dx: -1, dy: 0 }],
    ["Shift+ArrowUp", free, { kind: "nudge", dx: 0, dy: -10 }],
    ["ArrowDown", free, { kind: "nudge", dx: 0, dy: 1 }],
    ["ArrowDown", field, null],
    ["ArrowDown", none, null],
    ["Ctrl+ArrowDown", free, null],
    ["Ctrl+0", free, null],
    ["Ctrl+=", free, null],
    ["Ctrl+Alt+z", free, null],
    ["z", free, null],
  ];
  for (const [spec, ctx, want] of rows) {
    assert.deepEqual(keyCommand(press(spec), ctx), want, spec + JSON.stringify(ctx));
  }
});

test("on a layout without Latin letters the physical key decides", () => {
  const ctx = { inField: false, hasSelection: true };
  const cyr = (key: string, code: string, shiftKey = false) => ({
    key,
    code,
    ctrlKey: true,
    metaKey: false,
    shiftKey,
    altKey: false,
  });
  assert.deepEqual(keyCommand(cyr("я", "KeyZ"), ctx), { kind: "undo" });
  assert.deepEqual(keyCommand(cyr("Я", "KeyZ", true), ctx), { kind: "redo" });
  assert.deepEqual(keyCommand(cyr("н", "KeyY"), ctx), { kind: "redo" });
  assert.deepEqual(keyCommand(cyr("в", "KeyD"), ctx), { kind: "duplicate" });
  // A Latin letter wins over its position (AZERTY puts "z" where QWERTY has "w").
  assert.deepEqual(keyCommand(cyr("z", "KeyW"), ctx), { kind: "undo" });
  assert.equal(keyCommand(cyr("w", "KeyZ"), ctx), null);
});
