// One undo step per user action: whatever the action, one undo brings back exactly the design it
// found, and an action that changed nothing leaves no step behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { setLabelField, setLabelFields } from "../../../src/document/changes.ts";
import { doc, findLabel } from "../../../src/document/state.ts";
import { label, setUpDesign } from "../support/design.ts";

// The editing tools write their messages to the status bar: a page without one takes them.
(globalThis as unknown as { document: unknown }).document = { getElementById: () => null };
const { addLabel, deleteLabel, duplicateLabel } = await import("../../../src/editing/tools.ts");
const undoModule = await import("../../../src/editing/undo.ts");
const { beginUndoStep, closeBurst, continueBurst, redo, undo, undoable } = undoModule;

/** Labels 1, 2 and 3 placed apart, label 1 selected, no history. */
function threeLabels(): void {
  setUpDesign({
    labels: ["num", "text", "qr"].map((type, i) =>
      label(type, i + 1, { x: 10 + 100 * i, y: 20 + 50 * i }),
    ),
    labelCounter: 3,
    selectedId: 1,
  });
}

const designText = () => JSON.stringify(doc.labels);

/** A drag as the pointer makes it: the label follows at each movement, the release ends it. */
function drag(id: number, dx: number, dy: number): void {
  const step = beginUndoStep();
  const start = findLabel(id)!;
  for (let i = 1; i <= 3; i++) {
    setLabelFields(id, { x: Number(start.x) + (dx * i) / 3, y: Number(start.y) + (dy * i) / 3 });
  }
  step.finish();
}

/** Arrow-key moves close together, as the keys make them. */
function nudges(id: number, count: number): void {
  for (let i = 0; i < count; i++) {
    continueBurst("nudge");
    setLabelField(id, "x", Number(findLabel(id)!.x) + 10);
  }
}

const actions: [string, () => void][] = [
  ["an addition", () => addLabel("num")],
  ["a deletion", () => deleteLabel(2)],
  ["a duplicate", () => duplicateLabel(3)],
  ["a panel edit", () => undoable(() => setLabelField(2, "prefix", "FAC-"))],
  ["a drag", () => drag(1, 90, 30)],
  ["a resize", () => drag(3, 0, 40)],
  ["a burst of arrow-key moves", () => nudges(1, 3)],
];

test("one undo after each kind of action brings back exactly the design before it", () => {
  for (const [name, act] of actions) {
    threeLabels();
    // An earlier action, so that an undo going too far would show.
    undoable(() => setLabelField(1, "prefix", "N-"));
    const before = designText();
    const stepsBefore = doc.undoStack.length;
    act();
    // The burst stays open until its wait passes; an undo closes it first.
    assert.notEqual(designText(), before, name + " changed nothing");
    undo();
    assert.equal(designText(), before, name);
    assert.equal(doc.undoStack.length, stepsBefore, name + ": steps left");
    // And redo puts the action back as it left the design.
    redo();
    assert.notEqual(designText(), before, name + " redone");
  }
});

test("a burst of moves is one step, ended by the next action", () => {
  threeLabels();
  nudges(1, 4);
  closeBurst();
  nudges(1, 2);
  undoable(() => setLabelField(2, "prefix", "A"));
  assert.equal(doc.undoStack.length, 3);
  undo();
  undo();
  assert.equal(doc.labels[0].x, 50);
  undo();
  assert.equal(doc.labels[0].x, 10);
});

test("an action that changes nothing leaves no step", () => {
  threeLabels();
  const press = beginUndoStep();
  assert.equal(press.finish(), false);
  undoable(() => setLabelField(2, "prefix", String(doc.labels[1].prefix ?? "")));
  deleteLabel(99);
  assert.equal(doc.undoStack.length, 0);
});

test("a field committed as a drag starts is its own step", () => {
  threeLabels();
  const dragStep = beginUndoStep();
  undoable(() => setLabelField(2, "prefix", "B"));
  setLabelField(1, "x", 300);
  dragStep.finish();
  undo();
  assert.deepEqual([doc.labels[0].x, doc.labels[1].prefix], [10, "B"]);
  undo();
  assert.deepEqual([doc.labels[0].x, doc.labels[1].prefix], [10, ""]);
});

test("ids handed out stay reserved after an undo; the history keeps its bound", () => {
  threeLabels();
  addLabel("num");
  undo();
  addLabel("num");
  assert.deepEqual(
    doc.labels.map((lb) => lb.id),
    [1, 2, 3, 5],
  );
  for (let i = 0; i < undoModule.UNDO_MAX + 5; i++) (nudges(1, 1), closeBurst());
  assert.equal(doc.undoStack.length, undoModule.UNDO_MAX);
});
