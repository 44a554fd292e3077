// Undo and redo from change records: every operation the views call is one step, which one undo
// takes back exactly and one redo makes again exactly; the history keeps its bound and its rules.
import { test } from "node:test";
import assert from "node:assert/strict";
import { REPEAT_PRESETS, repeatFromPreset } from "../../../src/repeat/sheet-repeat.ts";
import {
  appendLabels,
  clearBackground,
  emptyDesign,
  removeLabels,
  selectLabelId,
  selectLabelIds,
  setBackground,
  setLabelCounter,
  setLabelField,
  setLabelFields,
  setPageSize,
  setRepeat,
  transact,
} from "../../../src/document/changes.ts";
import { UNDO_MAX } from "../../../src/document/history.ts";
import { createLabel } from "../../../src/document/label.ts";
import { applyCanvasPreset, resizeCanvas } from "../../../src/document/page.ts";
import { projectRecordText } from "../../../src/document/record-text.ts";
import { doc } from "../../../src/document/state.ts";
import { clipboardText } from "../../../src/editing/clipboard-rules.ts";
import { label, setUpDesign } from "../support/design.ts";

// A page of plain fields: the tools read the page-size fields and write the status bar.
const fields = new Map<string, { value: string; textContent: string }>();
const g = globalThis as unknown as Record<string, unknown>;
g.document = {
  getElementById: (id: string) => {
    if (!fields.has(id)) fields.set(id, { value: "", textContent: "" });
    return fields.get(id);
  },
};
g.window = g;
const tools = await import("../../../src/editing/tools.ts");
const { pasteLabelsText } = await import("../../../src/editing/clipboard.ts");
const { nextSerie } = await import("../../../src/content/next-serie.ts");
const { beginUndoStep, closeBurst, continueBurst, redo, undo, undoable } =
  await import("../../../src/editing/undo.ts");

const PNG_A = "data:image/png;base64,QQ==";
const PNG_B = "data:image/png;base64,Qg==";
const picture = (dataURL: string) => ({ dataURL, image: null, naturalW: 0, naturalH: 0 });

/** Four labels of several types, label 1 selected, a background, a page of 500 × 600 px. */
function design(): void {
  setUpDesign({
    labels: [
      label("num", 1, { x: 10, y: 20 }),
      label("text", 2, { varData: "a\nb" }),
      label("statictext", 3),
      label("image", 4, { imgSrc: PNG_A }),
    ],
    labelCounter: 4,
    selectedId: 1,
    canvasW: 500,
    canvasH: 600,
    background: picture(PNG_A),
  });
  // An earlier step, so that an undo going too far would show.
  undoable(() => setLabelField(2, "prefix", "P-"));
}

/** The design as saved, whole: every label with every field, page, background, repeat. */
const saved = () => projectRecordText("x", 0);

function field(id: string, value: string): void {
  (g.document as { getElementById(id: string): { value: string } }).getElementById(id).value =
    value;
}

const actions: [string, () => void][] = [
  ...["num", "text", "statictext", "barcode", "qr", "image", "line", "rect"].map(
    (type): [string, () => void] => [`adding a ${type} label`, () => tools.addLabel(type)],
  ),
  ["adding an image label", () => tools.addImageLabel()],
  ["deleting a label from the middle", () => tools.deleteLabel(2)],
  ["deleting several labels", () => tools.deleteLabels([1, 3])],
  ["duplicating a label", () => tools.duplicateLabel(2)],
  ["duplicating several labels", () => tools.duplicateLabels([1, 4])],
  ["the next series", () => nextSerie(1)],
  ["a panel edit", () => undoable(() => setLabelField(1, "digits", 6))],
  [
    "a panel edit reaching every selected label of the type",
    () => {
      selectLabelIds([1, 2, 3]);
      undoable(() => [1, 3].forEach((id) => setLabelField(id, "fontSize", 30)));
    },
  ],
  ["a name typed in the panel", () => undoable(() => setLabelField(3, "name", "Pie"))],
  ["a field set from outside the panel", () => setLabelField(2, "varData", "x\ny\nz")],
  ["a picture loaded into an image label", () => undoable(() => setLabelField(4, "imgSrc", PNG_B))],
  ["a paste", () => pasteLabelsText(clipboardText([doc.labels[0], doc.labels[3]]))],
  ["a cut", () => undoable(() => removeLabels([2, 4]))],
  [
    "a drag of two labels",
    () => {
      const step = beginUndoStep();
      for (let i = 1; i <= 5; i++) {
        transact(() => {
          setLabelFields(1, { x: 10 + i * 7, y: 20 + i * 3 });
          setLabelFields(3, { x: 85 + i * 7, y: 82 + i * 3 });
        });
      }
      step.finish();
    },
  ],
  [
    "a box resized",
    () => {
      const step = beginUndoStep();
      setLabelFields(4, { boxW: 6.5, boxH: 4.875, x: 20, y: 30 });
      step.finish();
    },
  ],
  [
    "a run of arrow-key moves",
    () => {
      for (let i = 0; i < 4; i++) {
        continueBurst("nudge");
        setLabelField(1, "x", Number(doc.labels[0].x) + 10);
      }
      closeBurst();
    },
  ],
  [
    "a fixed text edited in place",
    () => {
      const step = beginUndoStep();
      setLabelField(3, "staticText", "Lote\n7");
      step.finish();
    },
  ],
  ["an alignment", () => undoable(() => [1, 2, 3].forEach((id) => setLabelFields(id, { x: 10 })))],
  [
    "a column imported into a label",
    () => undoable(() => setLabelField(2, "varData", "001\n002\n003")),
  ],
  [
    "a repeat set",
    () => undoable(() => setRepeat({ ...repeatFromPreset(REPEAT_PRESETS[0], 8), labelIds: [1] })),
  ],
  [
    "the page resized from its fields",
    () => {
      field("canvas-w", "100");
      field("canvas-h", "150.7");
      resizeCanvas();
    },
  ],
  ["a page preset", () => applyCanvasPreset("148x210")],
  [
    "a background picture loaded",
    () => undoable(() => setBackground(picture(PNG_B), { width: 400, height: 300 })),
  ],
  [
    "a PDF page as background",
    () =>
      undoable(() =>
        setBackground(
          picture(PNG_B),
          { width: 595.5, height: 842.25 },
          {
            doc: { numPages: 2, getPage: async () => null },
            currentPage: 2,
            totalPages: 2,
          },
        ),
      ),
  ],
  ["the background removed", () => undoable(clearBackground)],
  [
    "a template applied, its background arriving later",
    () => {
      undoable(() => {
        emptyDesign({ restartIds: true, keepBackground: true });
        setPageSize(794, 1123);
        appendLabels([createLabel("num", 1), createLabel("statictext", 2)]);
        setLabelCounter(2);
        selectLabelId(1);
      });
      transact(() => setBackground(picture(PNG_B)), { step: "join" });
    },
  ],
];

test("every operation is one step: undo gives back exactly the design before it, redo the one after", () => {
  for (const [what, act] of actions) {
    design();
    const before = saved();
    const steps = doc.undoStack.length;
    act();
    const after = saved();
    assert.notEqual(after, before, what + " changed nothing");
    assert.equal(doc.undoStack.length, steps + 1, what + ": one step");
    undo();
    assert.equal(saved(), before, what + ", undone");
    // No id handed out becomes free again.
    const counter = doc.labelCounter;
    assert.ok(
      doc.labels.every((lb) => lb.id <= counter),
      what + ": ids covered",
    );
    redo();
    assert.equal(saved(), after, what + ", redone");
    undo();
    assert.equal(saved(), before, what + ", undone again");
    // And the earlier step is still there, under it.
    undo();
    assert.equal(doc.labels[1].prefix, "", what + ": the earlier step");
  }
});

test("an undo keeps the selected label selected when it stays, a redo clears the selection", () => {
  design();
  tools.addLabel("qr");
  selectLabelId(2);
  undo();
  assert.equal(doc.selectedId, 2);
  tools.deleteLabel(2);
  undo();
  redo();
  assert.equal(doc.selectedId, null);
  tools.addLabel("num");
  undo();
  assert.equal(
    doc.selectedId,
    null,
    "the label added and selected is gone, and so is the selection",
  );
});

test("an action that changes nothing, or a lasting one that ends where it started, leaves no step", () => {
  design();
  const steps = doc.undoStack.length;
  const press = beginUndoStep();
  assert.equal(press.finish(), false);
  const there = beginUndoStep();
  setLabelFields(1, { x: 99 });
  setLabelFields(1, { x: 10 });
  there.finish();
  undoable(() => setLabelField(2, "prefix", "P-"));
  tools.deleteLabel(99);
  assert.equal(doc.undoStack.length, steps);
});

test("a new step empties the redo history; the history keeps the newest 50 steps", () => {
  design();
  tools.addLabel("num");
  tools.addLabel("text");
  undo();
  assert.equal(doc.redoStack.length, 1);
  tools.addLabel("qr");
  assert.equal(doc.redoStack.length, 0);
  for (let i = 0; i < UNDO_MAX + 5; i++) setLabelField(1, "x", i);
  assert.equal(UNDO_MAX, 50);
  assert.equal(doc.undoStack.length, 50);
  for (let i = 0; i < UNDO_MAX; i++) undo();
  assert.equal(doc.labels[0].x, 4, "the oldest steps kept are the newest 50");
  undo();
  assert.equal(doc.labels[0].x, 4, "nothing older is left");
});

test("an undo and a redo cost what their step changed, not what the design holds", () => {
  setUpDesign({
    labels: Array.from({ length: 5000 }, (_, i) => createLabel("num", i + 1)),
    labelCounter: 5000,
  });
  setLabelField(2500, "prefix", "A-");
  // Each step holds only the labels it changed.
  const [step] = doc.undoStack;
  assert.equal(step.records.length, 1);
  assert.deepEqual([...step.records[0].updated.keys()], [2500]);
  assert.deepEqual([step.records[0].added.length, step.records[0].removed.length], [0, 0]);
});
