// The document state: start values, id hand-out and the rules that keep ids from being reused.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel } from "../../../src/document/label.ts";
import {
  coverLabelIds,
  doc,
  findLabel,
  forgetBackground,
  nextLabelId,
  resetDocumentState,
  selectedLabel,
} from "../../../src/document/state.ts";

test("the start values are an empty A4 page named Sin título", () => {
  doc.labels.push(createLabel("num", 1));
  doc.canvasW = 10;
  doc.undoStack.push("x");
  doc.currentFilePath = "/tmp/a.vlmox";
  resetDocumentState();
  assert.deepEqual(
    {
      labels: doc.labels,
      selectedId: doc.selectedId,
      labelCounter: doc.labelCounter,
      size: [doc.canvasW, doc.canvasH],
      bg: [doc.bgImage, doc.bgNaturalW, doc.bgNaturalH, doc.bgDataURL, doc.pdfDoc],
      pdfPages: [doc.pdfCurrentPage, doc.pdfTotalPages],
      stacks: [doc.undoStack, doc.redoStack],
      name: doc.currentProjectName,
      file: doc.currentFilePath,
    },
    {
      labels: [],
      selectedId: null,
      labelCounter: 0,
      size: [794, 1123],
      bg: [null, 0, 0, null, null],
      pdfPages: [1, 1],
      stacks: [[], []],
      name: "Sin título",
      file: null,
    },
  );
});

test("ids are handed out one after another and never fall back below ids in use", () => {
  resetDocumentState();
  assert.deepEqual([nextLabelId(), nextLabelId()], [1, 2]);
  const restored = [createLabel("num", 7), createLabel("text", 4)];
  const cases: [number, number][] = [
    // [counter before, counter after covering ids 7 and 4]
    [2, 7],
    [7, 7],
    [12, 12],
  ];
  for (const [before, after] of cases) {
    doc.labelCounter = before;
    coverLabelIds(restored);
    assert.equal(doc.labelCounter, after, `from ${before}`);
  }
});

test("the selected label is found by id, and a stale selection finds nothing", () => {
  resetDocumentState();
  doc.labels = [createLabel("num", 1), createLabel("qr", 2)];
  doc.selectedId = 2;
  assert.equal(selectedLabel()?.type, "qr");
  assert.equal(findLabel(null), undefined);
  doc.selectedId = 5;
  assert.equal(selectedLabel(), undefined);
});

test("forgetting the background drops the picture, its data and the PDF behind it", () => {
  resetDocumentState();
  Object.assign(doc, {
    bgImage: {},
    bgNaturalW: 30,
    bgNaturalH: 20,
    bgDataURL: "data:image/png;base64,AA==",
    pdfDoc: { numPages: 3, getPage: async () => null },
    pdfCurrentPage: 2,
    pdfTotalPages: 3,
    canvasW: 500,
  });
  forgetBackground();
  assert.deepEqual(
    [doc.bgImage, doc.bgNaturalW, doc.bgNaturalH, doc.bgDataURL, doc.pdfDoc],
    [null, 0, 0, null, null],
  );
  assert.deepEqual([doc.pdfCurrentPage, doc.pdfTotalPages, doc.canvasW], [1, 1, 500]);
});
