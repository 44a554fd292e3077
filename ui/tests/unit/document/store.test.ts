// The document announces what each operation changed: one batch per operation, in order, to every
// listener; which changes are edits that autosave must write.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel } from "../../../src/document/label.ts";
import {
  appendLabels,
  backgroundChanged,
  designReplaced,
  labelChanged,
  removeLabel,
  replaceLabels,
  selectLabelId,
  setLabelField,
  setPageSize,
  setProjectIdentity,
  setSavedFile,
} from "../../../src/document/changes.ts";
import { applyProjectData } from "../../../src/document/project.ts";
import { doc, resetDocumentState } from "../../../src/document/state.ts";
import {
  announce,
  changeDocument,
  flushViews,
  isEdit,
  subscribe,
  subscribeView,
  type DocChange,
} from "../../../src/document/store.ts";

// The editing tools write their messages to the status bar: a page without one takes them.
(globalThis as unknown as { document: unknown }).document = { getElementById: () => null };
const { addLabel, deleteLabel, duplicateLabel } = await import("../../../src/editing/tools.ts");
const { redo, undo } = await import("../../../src/editing/undo.ts");

/** The batches a run announces, each as the list of its changes. */
function batchesOf(run: () => unknown): DocChange[][] {
  const batches: DocChange[][] = [];
  const stop = subscribe((changes) => batches.push([...changes]));
  try {
    run();
  } finally {
    stop();
  }
  return batches;
}

/** A design of labels 1, 2 and 3 with label 1 selected and no history. */
function threeLabels(): void {
  resetDocumentState();
  doc.labels = [createLabel("num", 1), createLabel("text", 2), createLabel("qr", 3)];
  doc.labelCounter = 3;
  doc.selectedId = 1;
}

const record = { v: 2, name: "Rifa", labels: [{ id: 7, type: "num" }], canvasW: 500, canvasH: 600 };

test("each operation announces what it changed, one batch per operation", () => {
  const cases: [string, () => unknown, DocChange[][]][] = [
    [
      "a field set",
      () => setLabelField(2, "prefix", "N-"),
      [[{ type: "label-changed", id: 2, key: "prefix" }]],
    ],
    ["a field of an unknown label", () => setLabelField(99, "prefix", "N-"), []],
    [
      "a label moved in place",
      () => labelChanged(3, "x"),
      [[{ type: "label-changed", id: 3, key: "x" }]],
    ],
    [
      "labels appended",
      () => appendLabels([createLabel("num", 4)]),
      [[{ type: "labels-added", ids: [4] }]],
    ],
    [
      "the selected label removed",
      () => removeLabel(1),
      [
        [
          { type: "selection", previous: 1 },
          { type: "labels-removed", ids: [1] },
        ],
      ],
    ],
    ["another label removed", () => removeLabel(2), [[{ type: "labels-removed", ids: [2] }]]],
    ["a selection", () => selectLabelId(3), [[{ type: "selection", previous: 1 }]]],
    ["the page resized", () => setPageSize(300, 400), [[{ type: "page" }]]],
    [
      "the project renamed",
      () => setProjectIdentity("Otro"),
      [[{ type: "project", opened: false }]],
    ],
    [
      "a record loaded",
      () => applyProjectData(record),
      [[{ type: "loaded" }, { type: "project" }]],
    ],
    [
      "an export file imported into the open project",
      () => applyProjectData(record, true),
      [[{ type: "loaded", imported: true }, { type: "project" }]],
    ],
    ["a new or emptied design shown", () => designReplaced(), [[{ type: "loaded" }]]],
    [
      "a save made a file current",
      () => setSavedFile("/tmp/a.vlmox"),
      [[{ type: "project", opened: false, saved: true }]],
    ],
    [
      "the background changed",
      () => backgroundChanged(),
      [[{ type: "background", stored: false }]],
    ],
    [
      "a template's labels put in place",
      () => replaceLabels([createLabel("num", 1)], "template"),
      [[{ type: "labels-replaced", cause: "template" }]],
    ],
    [
      "an unreadable record",
      () => assert.throws(() => applyProjectData({ v: 2, labels: "x" })),
      [],
    ],
    [
      "a label added",
      () => addLabel("num"),
      [
        [
          { type: "labels-added", ids: [4] },
          { type: "selection", previous: 1 },
          { type: "history" },
        ],
      ],
    ],
    [
      "a label duplicated",
      () => duplicateLabel(2),
      [
        [
          { type: "labels-added", ids: [4] },
          { type: "selection", previous: 1 },
          { type: "history" },
        ],
      ],
    ],
    [
      "a label deleted",
      () => deleteLabel(3),
      [[{ type: "labels-removed", ids: [3] }, { type: "history" }]],
    ],
  ];
  for (const [name, run, expected] of cases) {
    threeLabels();
    assert.deepEqual(batchesOf(run), expected, name);
  }
});

test("undo and redo replace the labels through the same announcements", () => {
  threeLabels();
  addLabel("num");
  assert.deepEqual(batchesOf(undo), [
    [{ type: "labels-replaced", cause: "undo" }, { type: "history" }],
  ]);
  assert.equal(doc.labels.length, 3);
  assert.deepEqual(batchesOf(redo), [
    [{ type: "labels-replaced", cause: "redo" }, { type: "history" }],
  ]);
  assert.equal(doc.labels.length, 4);
  undo();
  undo();
  // Nothing left to undo: nothing is announced.
  assert.deepEqual(batchesOf(undo), []);
});

test("changes within one operation reach every listener together; a listener's own change follows", () => {
  const seen: string[] = [];
  const stops = [
    subscribe((changes) => {
      seen.push("a:" + changes.map((c) => c.type).join(","));
      // A view that commits a field while it redraws.
      if (changes.some((c) => c.type === "selection"))
        announce({ type: "label-changed", id: 1, key: "name" });
    }),
    subscribe((changes) => {
      seen.push("b:" + changes.map((c) => c.type).join(","));
      throw new Error("a broken view");
    }),
    subscribe((changes) => seen.push("c:" + changes.map((c) => c.type).join(","))),
  ];
  const quiet = console.error;
  console.error = () => undefined;
  try {
    changeDocument(() => {
      announce({ type: "page" });
      changeDocument(() => announce({ type: "selection", previous: null }));
      assert.deepEqual(seen, [], "nothing is delivered before the operation ends");
    });
  } finally {
    console.error = quiet;
    stops.forEach((stop) => stop());
  }
  assert.deepEqual(seen, [
    "a:page,selection",
    "b:page,selection",
    "c:page,selection",
    "a:label-changed",
    "b:label-changed",
    "c:label-changed",
  ]);
});

test("every change of the saved design is an edit; loading, selecting and history are not", () => {
  const cases: [DocChange, boolean][] = [
    [{ type: "label-changed", id: 1, key: "x" }, true],
    [{ type: "labels-added", ids: [1] }, true],
    [{ type: "labels-removed", ids: [1] }, true],
    [{ type: "labels-replaced", cause: "undo" }, true],
    [{ type: "page" }, true],
    [{ type: "background" }, true],
    [{ type: "background", stored: true }, false],
    [{ type: "loaded" }, false],
    [{ type: "loaded", imported: true }, true],
    [{ type: "labels-replaced", cause: "template" }, true],
    [{ type: "project", saved: true }, false],
    [{ type: "selection", previous: null }, false],
    [{ type: "history" }, false],
    [{ type: "project" }, false],
    [{ type: "notice", text: "x" }, false],
  ];
  for (const [change, edit] of cases) assert.equal(isEdit(change), edit, JSON.stringify(change));
});

/** Lets the task end, and every microtask queued in it run. */
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

test("a view hears every change of a task at once, after the task's own code has run", async () => {
  threeLabels();
  const drawn: DocChange[][] = [];
  const stop = subscribeView((changes) => {
    drawn.push([...changes]);
    // A view that commits a field while it draws: its change follows in a batch of its own.
    if (changes.some((c) => c.type === "selection")) setLabelField(1, "name", "Uno");
  });
  try {
    setLabelField(1, "prefix", "A");
    changeDocument(() => {
      setLabelField(2, "prefix", "B");
      selectLabelId(2);
    });
    labelChanged(3, "x");
    assert.deepEqual(drawn, [], "nothing is drawn while the task runs");
    await nextTask();
    assert.deepEqual(drawn, [
      [
        { type: "label-changed", id: 1, key: "prefix" },
        { type: "label-changed", id: 2, key: "prefix" },
        { type: "selection", previous: 1 },
        { type: "label-changed", id: 3, key: "x" },
      ],
      [{ type: "label-changed", id: 1, key: "name" }],
    ]);

    // Code that reads what a view drew asks for it at once; the task's end then draws nothing more.
    drawn.length = 0;
    setPageSize(300, 400);
    flushViews();
    assert.deepEqual(drawn, [[{ type: "page" }]]);
    await nextTask();
    assert.equal(drawn.length, 1);
  } finally {
    stop();
  }
});
