// The document store: each transaction yields one change record of what it changed (labels added,
// changed from → to, removed, with their places; page, background, project, selection), delivered
// to every listener in order; the records it hands out cannot be written around it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel } from "../../../src/document/label.ts";
import {
  appendLabels,
  removeLabel,
  replaceLabels,
  selectLabelId,
  setBackground,
  setLabelField,
  setLabelFields,
  setPageSize,
  setProjectIdentity,
  setRepeat,
  setSavedFile,
  setTypedProjectName,
} from "../../../src/document/changes.ts";
import { isEdit, type ChangeRecord } from "../../../src/document/change-record.ts";
import { flushViews, subscribe, subscribeView } from "../../../src/document/listeners.ts";
import { applyProjectData } from "../../../src/document/project.ts";
import { doc } from "../../../src/document/state.ts";
import { transact } from "../../../src/document/store.ts";
import { repeatFromPreset, REPEAT_PRESETS } from "../../../src/repeat/sheet-repeat.ts";
import { label, setUpDesign } from "../support/design.ts";

// The editing tools write their messages to the status bar: a page without one takes them.
(globalThis as unknown as { document: unknown }).document = { getElementById: () => null };
const { addLabel, deleteLabel, duplicateLabel } = await import("../../../src/editing/tools.ts");
const { redo, undo } = await import("../../../src/editing/undo.ts");

/** A record as plain values: what changed, from → to, and the flags it carries. */
function summary(r: ChangeRecord): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (r.cause !== "action") out.cause = r.cause;
  const placed = (ps: ChangeRecord["added"]) => ps.map((p) => [p.label.id, p.index]);
  if (r.added.length) out.added = placed(r.added);
  if (r.removed.length) out.removed = placed(r.removed);
  if (r.updated.size) {
    out.updated = Object.fromEntries(
      [...r.updated].map(([id, u]) => [
        id,
        Object.fromEntries(u.keys.map((k) => [k, [u.from[k], u.to[k]]])),
      ]),
    );
  }
  if (r.order) out.order = [r.order.from, r.order.to];
  if (r.page) out.page = [r.page.from.canvasW, r.page.to.canvasW];
  if (r.background) {
    out.background = [r.background.from?.dataURL ?? null, r.background.to?.dataURL ?? null];
  }
  if (r.repeat) out.repeat = [r.repeat.from?.columns ?? null, r.repeat.to?.columns ?? null];
  if (r.project) out.project = [r.project.from.name, r.project.to.name];
  if (r.selection) out.selection = [r.selection.from.selectedId, r.selection.to.selectedId];
  for (const flag of ["saved", "opened", "history", "nameTyped", "decoded"] as const) {
    if (r[flag]) out[flag] = true;
  }
  if (r.notices.length) out.notices = r.notices;
  return out;
}

/** The records a run yields, each as its summary. */
function recordsOf(run: () => unknown): Record<string, unknown>[] {
  const records: Record<string, unknown>[] = [];
  const stop = subscribe((r) => records.push(summary(r)));
  try {
    run();
  } finally {
    stop();
  }
  return records;
}

/** A design of labels 1, 2 and 3 with label 1 selected and no history. */
function threeLabels(): void {
  setUpDesign({
    labels: [label("num", 1), label("text", 2), label("qr", 3)],
    labelCounter: 3,
    selectedId: 1,
  });
}

const record = { v: 2, name: "Rifa", labels: [{ id: 7, type: "num" }], canvasW: 500, canvasH: 600 };
const PNG = "data:image/png;base64,AA==";

test("each operation yields one record of what it changed, from → to, with the places of labels", () => {
  const cases: [string, () => unknown, Record<string, unknown>[]][] = [
    [
      "a field set",
      () => setLabelField(2, "prefix", "N-"),
      [{ updated: { 2: { prefix: ["", "N-"] } }, history: true }],
    ],
    ["a field of an unknown label", () => setLabelField(99, "prefix", "N-"), []],
    ["a field set to the value it has", () => setLabelField(2, "prefix", ""), []],
    [
      "a field set and set back within one transaction",
      () => transact(() => [setLabelField(2, "x", 1), setLabelField(2, "x", 70)]),
      [],
    ],
    [
      "a label moved",
      () => setLabelFields(3, { x: 10, y: 20 }),
      [{ updated: { 3: { x: [85, 10], y: [82, 20] } }, history: true }],
    ],
    [
      "labels appended",
      () => appendLabels([createLabel("num", 4)]),
      [{ added: [[4, 3]], history: true }],
    ],
    [
      "the selected label removed",
      () => removeLabel(1),
      [{ removed: [[1, 0]], selection: [1, null], history: true }],
    ],
    [
      "a label from the middle removed",
      () => removeLabel(2),
      [{ removed: [[2, 1]], history: true }],
    ],
    ["a selection", () => selectLabelId(3), [{ selection: [1, 3] }]],
    ["the page resized", () => setPageSize(300, 400), [{ page: [794, 300], history: true }]],
    [
      "a repeat set",
      () => setRepeat(repeatFromPreset(REPEAT_PRESETS[0], 10)),
      [{ repeat: [null, 2], history: true }],
    ],
    [
      "a background set",
      () => setBackground({ dataURL: PNG, image: null, naturalW: 1, naturalH: 1 }),
      [{ background: [null, PNG], history: true }],
    ],
    [
      "the project renamed",
      () => setProjectIdentity("Otro"),
      [{ project: ["Sin título", "Otro"] }],
    ],
    [
      "the name typed in its field",
      () => setTypedProjectName("Otro"),
      [{ project: ["Sin título", "Otro"], nameTyped: true }],
    ],
    [
      "a save made a file current",
      () => setSavedFile("/tmp/a.vlmox"),
      [{ project: ["Sin título", "Sin título"], saved: true }],
    ],
    [
      "a template's labels put in place",
      () => replaceLabels([createLabel("statictext", 1)]),
      [
        {
          removed: [
            [2, 1],
            [3, 2],
          ],
          updated: {
            1: {
              type: ["num", "statictext"],
              name: ["Número 1", "Texto Fijo 1"],
              staticText: ["", "Texto fijo"],
              boxW: [0, 5],
              boxH: [0, 2],
            },
          },
          history: true,
        },
      ],
    ],
    [
      "labels put in another order",
      () => replaceLabels([doc.labels[2], doc.labels[0], doc.labels[1]]),
      [
        {
          order: [
            [1, 2, 3],
            [3, 1, 2],
          ],
          history: true,
        },
      ],
    ],
    [
      "an unreadable record",
      () => assert.throws(() => applyProjectData({ v: 2, labels: "x" })),
      [],
    ],
    [
      "a label added",
      () => addLabel("num"),
      [{ added: [[4, 3]], selection: [1, 4], history: true }],
    ],
    [
      "a label duplicated",
      () => duplicateLabel(2),
      [{ added: [[4, 3]], selection: [1, 4], history: true }],
    ],
    ["a label deleted", () => deleteLabel(3), [{ removed: [[3, 2]], history: true }]],
  ];
  for (const [name, run, expected] of cases) {
    threeLabels();
    assert.deepEqual(recordsOf(run), expected, name);
  }
});

test("a load replaces the design in one record that is no edit; an import is one", () => {
  const cases: [boolean, string, boolean][] = [
    [false, "load", false],
    [true, "import", true],
  ];
  for (const [imported, cause, edit] of cases) {
    threeLabels();
    const records: ChangeRecord[] = [];
    const stop = subscribe((r) => records.push(r));
    void applyProjectData(record, imported);
    stop();
    assert.equal(records.length, 1);
    const [r] = records;
    assert.equal(r.cause, cause);
    assert.deepEqual(
      [r.added.map((p) => p.label.id), r.removed.map((p) => p.label.id), r.project?.to.name],
      [[7], [1, 2, 3], "Rifa"],
    );
    assert.equal(isEdit(r), edit);
  }
});

test("undo and redo come back as records of what they changed, however large the design", () => {
  setUpDesign({
    labels: Array.from({ length: 2000 }, (_, i) => createLabel("num", i + 1)),
    labelCounter: 2000,
    selectedId: 7,
  });
  deleteLabel(1500);
  setLabelField(3, "prefix", "A-");
  assert.deepEqual(recordsOf(undo), [
    { cause: "undo", updated: { 3: { prefix: ["A-", ""] } }, history: true },
  ]);
  assert.deepEqual(recordsOf(undo), [{ cause: "undo", added: [[1500, 1499]], history: true }]);
  assert.equal(doc.labels[1499].id, 1500);
  // Redo clears the selection.
  assert.deepEqual(recordsOf(redo), [
    { cause: "redo", removed: [[1500, 1499]], selection: [7, null], history: true },
  ]);
  undo();
  // Nothing left to undo: nothing is announced.
  assert.deepEqual(recordsOf(undo), []);
});

test("one record per transaction reaches every listener; a listener's own write follows", () => {
  threeLabels();
  const seen: string[] = [];
  const keys = (r: ChangeRecord) =>
    [r.page ? "page" : "", r.selection ? "selection" : "", r.updated.size ? "label" : ""]
      .filter(Boolean)
      .join(",");
  const stops = [
    subscribe((r) => {
      seen.push("a:" + keys(r));
      // A panel that commits its field while the selection moves.
      if (r.selection) setLabelField(1, "name", "Uno");
    }),
    subscribe((r) => {
      seen.push("b:" + keys(r));
      throw new Error("a broken view");
    }),
    subscribe((r) => seen.push("c:" + keys(r))),
  ];
  const quiet = console.error;
  console.error = () => undefined;
  try {
    transact(() => {
      setPageSize(300, 400);
      transact(() => selectLabelId(2));
      assert.deepEqual(seen, [], "nothing is delivered before the transaction ends");
    });
  } finally {
    console.error = quiet;
    stops.forEach((stop) => stop());
  }
  assert.deepEqual(seen, [
    "a:page,selection",
    "b:page,selection",
    "c:page,selection",
    "a:label",
    "b:label",
    "c:label",
  ]);
});

test("every change of the saved design is an edit; loading, selecting and naming are not", () => {
  const cases: [string, () => unknown, boolean][] = [
    ["a field", () => setLabelField(1, "x", 5), true],
    ["an addition", () => appendLabels([createLabel("num", 9)]), true],
    ["a removal", () => removeLabel(2), true],
    ["the page", () => setPageSize(100, 100), true],
    [
      "the background",
      () => setBackground({ dataURL: PNG, image: null, naturalW: 1, naturalH: 1 }),
      true,
    ],
    ["the repeat", () => setRepeat(repeatFromPreset(REPEAT_PRESETS[1], 3)), true],
    ["an undo", () => [setLabelField(1, "x", 5), undo()], true],
    ["a load", () => applyProjectData(record), false],
    ["an import", () => applyProjectData(record, true), true],
    ["a save making a file current", () => setSavedFile("/tmp/a.vlmox"), false],
    ["a selection", () => selectLabelId(2), false],
    ["the project's name", () => setProjectIdentity("Otro"), false],
  ];
  for (const [what, run, edit] of cases) {
    threeLabels();
    const records: ChangeRecord[] = [];
    const stop = subscribe((r) => records.push(r));
    run();
    stop();
    assert.equal(records[records.length - 1] !== undefined, true, what);
    assert.equal(isEdit(records[records.length - 1]), edit, what);
  }
});

/** Lets the task end, and every microtask queued in it run. */
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

test("a view hears every record of a task at once, after the task's own code has run", async () => {
  threeLabels();
  const drawn: Record<string, unknown>[][] = [];
  const stop = subscribeView((records) => {
    drawn.push(records.map(summary));
    // A view that commits a field while it draws: its record follows in a batch of its own.
    if (records.some((r) => r.selection)) setLabelField(1, "name", "Uno");
  });
  try {
    setLabelField(1, "prefix", "A");
    transact(() => {
      setLabelField(2, "prefix", "B");
      selectLabelId(2);
    });
    setLabelFields(3, { x: 5 });
    assert.deepEqual(drawn, [], "nothing is drawn while the task runs");
    await nextTask();
    assert.deepEqual(drawn, [
      [
        { updated: { 1: { prefix: ["", "A"] } }, history: true },
        { updated: { 2: { prefix: ["", "B"] } }, selection: [1, 2], history: true },
        { updated: { 3: { x: [85, 5] } }, history: true },
      ],
      [{ updated: { 1: { name: ["Número 1", "Uno"] } }, history: true }],
    ]);

    // Code that reads what a view drew asks for it at once; the task's end then draws nothing more.
    drawn.length = 0;
    setPageSize(300, 400);
    flushViews();
    assert.deepEqual(drawn, [[{ page: [794, 300], history: true }]]);
    await nextTask();
    assert.equal(drawn.length, 1);
  } finally {
    stop();
  }
});

test("what the store hands out cannot be written around it: every such write fails at once", () => {
  setUpDesign({
    labels: [label("num", 1), label("qr", 2)],
    selectedId: 1,
    repeat: repeatFromPreset(REPEAT_PRESETS[0], 5),
  });
  const records: ChangeRecord[] = [];
  const stop = subscribe((r) => records.push(r));
  setLabelField(1, "prefix", "A-");
  stop();
  const writes: [string, () => void][] = [
    ["a label's field", () => ((doc.labels[0] as { x: number }).x = 5)],
    ["a label's new field", () => ((doc.labels[0] as Record<string, unknown>).extra = 1)],
    ["a field deleted", () => delete (doc.labels[0] as Record<string, unknown>).prefix],
    ["the label list", () => (doc.labels as unknown[]).push(createLabel("num", 3))],
    ["a list entry", () => ((doc.labels as unknown[])[0] = createLabel("num", 3))],
    ["the selection", () => (doc.selection as number[]).push(2)],
    ["the repeat", () => ((doc.repeat as { columns: number }).columns = 9)],
    ["the repeat's labels", () => ((doc.repeat as { labelIds: unknown }).labelIds = [1])],
    ["a state variable", () => ((doc as unknown as { canvasW: number }).canvasW = 5)],
    ["a record's label", () => ((records[0].updated.get(1)!.to as { x: number }).x = 5)],
  ];
  for (const [what, write] of writes) assert.throws(write, TypeError, what);
  // And nothing of it took.
  assert.deepEqual(
    [doc.labels.length, doc.labels[0].x, doc.labels[0].prefix, doc.selection, doc.canvasW],
    [2, 55, "A-", [1], 794],
  );
});
