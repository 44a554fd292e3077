// Labels through the clipboard as text: what one window copies another pastes whole, offset so the
// copy shows, as one undo step; any other text is not taken for labels.
import { test } from "node:test";
import assert from "node:assert/strict";
import { doc } from "../../../src/document/state.ts";
import { label, setUpDesign } from "../support/design.ts";
import { clipboardText, labelsFromClipboard } from "../../../src/editing/clipboard-rules.ts";

(globalThis as unknown as { document: unknown }).document = { getElementById: () => null };
const { pasteLabelsText } = await import("../../../src/editing/clipboard.ts");
const { undo } = await import("../../../src/editing/undo.ts");

function design(): void {
  const qr = label("qr", 3, {
    x: 300,
    y: 120,
    qrText: "https://ejemplo.com",
    extra: { kept: [1, 2] },
  });
  setUpDesign({
    labels: [label("num", 1), label("text", 2), qr],
    labelCounter: 3,
    selectedId: 1,
  });
}

test("a copied text gives back the same labels, stored extras included", () => {
  design();
  const text = clipboardText([doc.labels[0], doc.labels[2]]);
  assert.deepEqual(
    labelsFromClipboard(text),
    JSON.parse(JSON.stringify([doc.labels[0], doc.labels[2]])),
  );
});

test("texts that are not labels copied by the program are refused", () => {
  const refused = [
    "",
    "Rifa 0001",
    "{",
    '{"labels":[{"type":"num"}]}',
    '{"kind":"velumo-labels","v":1,"labels":"x"}',
    '{"kind":"velumo-labels","v":1,"labels":[null]}',
    '{"kind":"velumo-labels","v":1,"labels":[{"id":1}]}',
    '{"kind":"velumo-labels","v":99,"labels":[]}',
  ];
  for (const text of refused) assert.equal(labelsFromClipboard(text), null, text);
});

test("a paste adds copies under new ids, 20 px on per paste, selected, as one undo step each", () => {
  design();
  const text = clipboardText([doc.labels[0], doc.labels[2]]);
  // Into another design: names it does not hold are kept.
  setUpDesign({ labels: [label("num", 1)], labelCounter: 1 });
  assert.equal(pasteLabelsText(text), true);
  assert.deepEqual(
    doc.labels.map((lb) => [lb.id, lb.name, lb.x, lb.y]),
    [
      [1, "Número 1", 55, 54],
      [2, "Número 1 (copia)", 75, 74],
      [3, "QR 3", 320, 140],
    ],
  );
  assert.deepEqual(doc.labels[2].extra, { kept: [1, 2] });
  assert.deepEqual([doc.selection, doc.selectedId], [[2, 3], 3]);
  pasteLabelsText(text);
  assert.deepEqual(
    doc.labels.slice(3).map((lb) => [lb.id, lb.x]),
    [
      [4, 95],
      [5, 340],
    ],
  );
  undo();
  assert.equal(doc.labels.length, 3);
  undo();
  assert.deepEqual(
    doc.labels.map((lb) => lb.id),
    [1],
  );
  assert.equal(pasteLabelsText("Rifa 0001"), false);
  assert.equal(doc.labels.length, 1);
});
