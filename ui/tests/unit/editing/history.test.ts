// Undo checkpoints: equal snapshots, the 50-entry limit, the redo stack and the status texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel } from "../../../src/document/label.ts";
import {
  UNDO_MAX,
  pushCheckpoint,
  redoneStatus,
  snapshotBackground,
  snapshotLabels,
  snapshotPage,
  snapshotText,
  stepBack,
  stepForward,
  undoneStatus,
  type History,
} from "../../../src/editing/history.ts";

const empty = (): History => ({ undoStack: [], redoStack: [] });

test("a snapshot is compact JSON of labels, canvasW and canvasH in that order", () => {
  const lb = createLabel("num", 1);
  const text = snapshotText([lb], 794, 1123);
  assert.ok(text.startsWith('{"labels":[{"id":1,'));
  assert.ok(text.endsWith('],"canvasW":794,"canvasH":1123}'));
  assert.ok(!/\s"|":\s/.test(text), "no spaces between keys and values");
  assert.deepEqual(snapshotLabels(text), [lb]);
  // The page size takes part in the comparison only.
  assert.notEqual(snapshotText([lb], 794, 1123), snapshotText([lb], 1123, 794));
});

test("a snapshot names its background by key, read back cheaply and with the page size", () => {
  const lb = createLabel("num", 1);
  const text = snapshotText([lb], 794, 1123, 7);
  assert.ok(text.endsWith(',"canvasW":794,"canvasH":1123,"background":7}'));
  assert.equal(snapshotBackground(text), 7);
  assert.deepEqual(snapshotPage(text), { canvasW: 794, canvasH: 1123, background: 7 });
  // Another background is another snapshot; a label named like the key does not fool the reader.
  assert.notEqual(text, snapshotText([lb], 794, 1123, 8));
  const tricky = { ...lb, name: '"background":9}' };
  assert.equal(snapshotBackground(snapshotText([tricky], 1, 1)), 0);
  assert.equal(snapshotPage(snapshotText([lb], 1, 1)).background, 0);
});

test("restored labels are fresh objects, never the ones still in the document", () => {
  const lb = createLabel("text", 2);
  const restored = snapshotLabels(snapshotText([lb], 1, 1));
  restored[0].name = "otro";
  assert.equal(lb.name, "Texto 2");
});

test("a snapshot equal to the newest checkpoint is not stored and keeps the redo stack", () => {
  const h = empty();
  assert.equal(pushCheckpoint(h, "a"), true);
  h.redoStack.push("r");
  assert.equal(pushCheckpoint(h, "a"), false);
  assert.deepEqual(h, { undoStack: ["a"], redoStack: ["r"] });
  // Only the newest entry counts: an older equal snapshot is stored again.
  pushCheckpoint(h, "b");
  assert.equal(pushCheckpoint(h, "a"), true);
  assert.deepEqual(h.undoStack, ["a", "b", "a"]);
});

test("a new checkpoint empties the redo stack", () => {
  const h = empty();
  pushCheckpoint(h, "a");
  pushCheckpoint(h, "b");
  stepBack(h, "c");
  assert.deepEqual(h.redoStack, ["c"]);
  pushCheckpoint(h, "d");
  assert.deepEqual(h, { undoStack: ["a", "d"], redoStack: [] });
});

test("51 checkpoints keep the newest 50", () => {
  const h = empty();
  for (let i = 0; i <= UNDO_MAX; i++) pushCheckpoint(h, "s" + i);
  assert.equal(UNDO_MAX, 50);
  assert.equal(h.undoStack.length, 50);
  assert.equal(h.undoStack[0], "s1");
  assert.equal(h.undoStack[49], "s50");
});

test("undo and redo move states between the stacks; redo pushes without comparison", () => {
  const h = empty();
  pushCheckpoint(h, "s0");
  pushCheckpoint(h, "s1");
  assert.equal(stepBack(h, "now"), "s1");
  assert.deepEqual(h, { undoStack: ["s0"], redoStack: ["now"] });
  assert.equal(stepForward(h, "s1"), "now");
  assert.deepEqual(h, { undoStack: ["s0", "s1"], redoStack: [] });
  // Nothing to redo or undo: nothing happens.
  assert.equal(stepForward(h, "x"), null);
  const e = empty();
  assert.equal(stepBack(e, "x"), null);
  assert.deepEqual(e, empty());
  // Redo stores the current state even when it equals the newest checkpoint.
  const r: History = { undoStack: ["a"], redoStack: ["b"] };
  stepForward(r, "a");
  assert.deepEqual(r.undoStack, ["a", "a"]);
});

test("status texts count the steps left, singular only for one", () => {
  const cases: [number, string, string][] = [
    [0, "Deshecho (0 pasos más)", "Rehecho (0 pasos más)"],
    [1, "Deshecho (1 paso más)", "Rehecho (1 paso más)"],
    [2, "Deshecho (2 pasos más)", "Rehecho (2 pasos más)"],
    [49, "Deshecho (49 pasos más)", "Rehecho (49 pasos más)"],
  ];
  for (const [n, undone, redone] of cases) {
    assert.equal(undoneStatus(n), undone);
    assert.equal(redoneStatus(n), redone);
  }
});
