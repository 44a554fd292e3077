// The document state: start values, id hand-out and the rules that keep ids from being reused.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  clearBackground,
  emptyDesign,
  nextLabelId,
  setLabelCounter,
  setPageSize,
} from "../../../src/document/changes.ts";
import { doc, findLabel, selectedLabel } from "../../../src/document/state.ts";
import { transact } from "../../../src/document/store.ts";
import { undoStep } from "../../../src/document/history.ts";
import { label, setUpDesign, startOver } from "../support/design.ts";

const pdf = { doc: { numPages: 3, getPage: async () => null }, currentPage: 2, totalPages: 3 };
const picture = { dataURL: "data:image/png;base64,AA==", image: null, naturalW: 30, naturalH: 20 };

/** Everything the document holds, as plain values. */
function everything() {
  return {
    labels: doc.labels,
    selectedId: doc.selectedId,
    labelCounter: doc.labelCounter,
    size: [doc.canvasW, doc.canvasH],
    bg: [doc.bgImage, doc.bgNaturalW, doc.bgNaturalH, doc.bgDataURL, doc.pdfDoc],
    pdfPages: [doc.pdfCurrentPage, doc.pdfTotalPages],
    stacks: [doc.undoStack.length, doc.redoStack.length],
    name: doc.currentProjectName,
    file: doc.currentFilePath,
    repeat: doc.repeat,
  };
}

const START = {
  labels: [],
  selectedId: null,
  labelCounter: 0,
  size: [794, 1123],
  bg: [null, 0, 0, null, null],
  pdfPages: [1, 1],
  stacks: [0, 0],
  name: "Sin título",
  file: null,
  repeat: null,
};

test("the start values are an empty A4 page named Sin título; starting over brings them all back", () => {
  startOver();
  assert.deepEqual(everything(), START);
  setUpDesign({
    labels: [label("num", 1)],
    labelCounter: 7,
    canvasW: 10,
    background: picture,
    pdf,
    name: "Rifa",
    filePath: "/tmp/a.vlmox",
    selectedId: 1,
  });
  transact(() => setPageSize(300, 300));
  startOver();
  assert.deepEqual(everything(), START);
});

test("emptying the design takes labels, selection, repeat and background; the options keep or restart the rest", () => {
  type Kept = { labelCounter: number; size: number[]; bg?: unknown[] };
  const cases: [string, Parameters<typeof emptyDesign>[0], Kept][] = [
    ["by default", {}, { labelCounter: 4, size: [500, 600] }],
    [
      "a new project",
      { startPage: true, restartIds: true },
      { labelCounter: 0, size: [794, 1123] },
    ],
    [
      "a template's labels to come",
      { restartIds: true, keepBackground: true },
      { labelCounter: 0, size: [500, 600], bg: [null, 0, 0, picture.dataURL, pdf.doc] },
    ],
  ];
  for (const [what, options, kept] of cases) {
    setUpDesign({
      labels: [label("num", 1), label("qr", 4)],
      labelCounter: 4,
      canvasW: 500,
      canvasH: 600,
      background: picture,
      pdf,
      name: "Rifa",
      selectedId: 4,
    });
    emptyDesign(options);
    const now = everything();
    assert.deepEqual(
      [now.labels, now.selectedId, now.repeat, now.name],
      [[], null, null, "Rifa"],
      what,
    );
    assert.deepEqual(now.labelCounter, kept.labelCounter, what);
    assert.deepEqual(now.size, kept.size, what);
    assert.deepEqual(now.bg, kept.bg ?? [null, 0, 0, null, null], what);
  }
});

test("ids are handed out one after another and never fall back below ids in use", () => {
  startOver();
  assert.deepEqual([nextLabelId(), nextLabelId()], [1, 2]);
  // An undo that brings back labels 7 and 4 raises the counter to cover them, never lowers it.
  const cases: [number, number][] = [
    // [counter before, counter after the undo]
    [2, 7],
    [7, 7],
    [12, 12],
  ];
  for (const [before, after] of cases) {
    setUpDesign({ labels: [label("num", 7), label("text", 4)], labelCounter: 7 });
    transact(() => emptyDesign());
    setLabelCounter(before);
    undoStep();
    assert.equal(doc.labelCounter, after, `from ${before}`);
  }
});

test("the selected label is found by id, and a stale selection finds nothing", () => {
  setUpDesign({ labels: [label("num", 1), label("qr", 2)], selectedId: 2 });
  assert.equal(selectedLabel()?.type, "qr");
  assert.equal(findLabel(null), undefined);
  assert.equal(findLabel(5), undefined);
});

test("clearing the background drops the picture, its data and the PDF behind it; the page stays", () => {
  setUpDesign({ canvasW: 500, background: picture, pdf });
  clearBackground();
  assert.deepEqual(
    [doc.bgImage, doc.bgNaturalW, doc.bgNaturalH, doc.bgDataURL, doc.pdfDoc],
    [null, 0, 0, null, null],
  );
  assert.deepEqual([doc.pdfCurrentPage, doc.pdfTotalPages, doc.canvasW], [1, 1, 500]);
});
