// The label record: type names, default fields per type, default names, ids and placement.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  clearSpot,
  LABEL_TYPES,
  boxHeightCm,
  boxWidthCm,
  createLabel,
  defaultLabelName,
  largestLabelId,
  placeNewLabel,
  typeLabel,
} from "../../../src/document/label.ts";
import { doc, nextLabelId, resetDocumentState } from "../../../src/document/state.ts";

test("each type has its user-facing name; an unknown type is its own name", () => {
  const names: [string, string][] = [
    ["num", "Número"],
    ["text", "Texto"],
    ["statictext", "Texto Fijo"],
    ["barcode", "C. Barras"],
    ["qr", "QR"],
    ["image", "Imagen"],
    ["sticker", "sticker"],
    ["toString", "toString"],
  ];
  for (const [type, name] of names) assert.equal(typeLabel(type), name);
  assert.equal(defaultLabelName("num", 1), "Número 1");
  assert.equal(defaultLabelName("statictext", 7), "Texto Fijo 7");
});

test("new labels are spread over the page by id", () => {
  const cases: [number, number, number][] = [
    [1, 55, 54],
    [2, 70, 68],
    [3, 85, 82],
    [20, 40, 120],
    [10, 190, 180],
  ];
  for (const [id, x, y] of cases) assert.deepEqual(placeNewLabel(id), { x, y }, `id ${id}`);
});

test("a new label never lands on a label already at its spot: it moves on until clear", () => {
  const at = (x: number, y: number) => ({ x, y });
  const cases: [string, { x: number; y: number }[], { x: number; y: number }][] = [
    ["an empty page", [], at(55, 54)],
    ["labels elsewhere", [at(300, 300), at(70, 68)], at(55, 54)],
    ["one exactly there", [at(55, 54)], at(75, 74)],
    ["one a few px off", [at(61, 48)], at(75, 74)],
    ["the next spots taken too", [at(55, 54), at(75, 74), at(96, 93)], at(115, 114)],
    ["ten px away is clear", [at(45, 54)], at(55, 54)],
  ];
  for (const [what, labels, want] of cases) {
    assert.deepEqual(clearSpot(at(55, 54), labels), want, what);
  }
});

test("a new label carries every field, with the defaults of its type", () => {
  const common = {
    from: 1,
    to: 100,
    increment: 1,
    digits: 3,
    padChar: "0",
    prefix: "",
    suffix: "",
    fontFamily: "Arial",
    fontSize: 20,
    fontBold: true,
    fontItalic: false,
    color: "#000000",
    align: "left",
    rotation: 0,
    imgSrc: "",
    imgFit: "contain",
    imgFlipH: false,
    imgFlipV: false,
    bcType: "CODE128",
    bcHeight: 40,
    bcWidth: 2,
    bcShowText: true,
    qrSize: 80,
  };
  const byType: Record<
    string,
    { varData: string; staticText: string; boxW: number; boxH: number } & Record<string, unknown>
  > = {
    num: { varData: "", staticText: "", boxW: 0, boxH: 0 },
    text: { varData: "", staticText: "", boxW: 0, boxH: 0 },
    statictext: { varData: "", staticText: "Texto fijo", boxW: 5, boxH: 2 },
    barcode: { varData: "", staticText: "", boxW: 0, boxH: 0 },
    qr: { varData: "Nro {N}", staticText: "", boxW: 0, boxH: 0 },
    image: { varData: "", staticText: "", boxW: 4, boxH: 3 },
    line: { varData: "", staticText: "", boxW: 5, boxH: 0, strokeMm: 0.5 },
    rect: {
      varData: "",
      staticText: "",
      boxW: 5,
      boxH: 3,
      strokeMm: 0.3,
      filled: false,
      fill: "#ffffff",
    },
  };
  for (const type of LABEL_TYPES) {
    const lb = createLabel(type, 3);
    assert.deepEqual(
      lb,
      { id: 3, type, name: typeLabel(type) + " 3", x: 85, y: 82, ...common, ...byType[type] },
      type,
    );
    // Barcode content mode and fixed code are left out of new labels on purpose.
    assert.equal("bcMode" in lb || "bcStatic" in lb, false, type);
  }
});

test("box sizes read from stored labels fall back by type when missing or zero", () => {
  assert.equal(boxWidthCm({ type: "statictext", boxW: 0 }), 5);
  assert.equal(boxWidthCm({ type: "image", boxW: 0 }), 4);
  assert.equal(boxWidthCm({ type: "image", boxW: 2.5 }), 2.5);
  assert.equal(boxHeightCm({ type: "statictext", boxH: 0 }), 0);
  assert.equal(boxHeightCm({ type: "image", boxH: 0 }), 3);
  assert.equal(boxHeightCm({ type: "statictext", boxH: 1 }), 1);
  assert.equal(boxWidthCm({ type: "image" } as { type: string; boxW: number }), 4);
});

test("numbering continues after the largest id, whatever the order or repeats", () => {
  assert.equal(largestLabelId([]), 0);
  assert.equal(largestLabelId([{ id: 3 }, { id: 9 }, { id: 3 }]), 9);
  assert.equal(largestLabelId([{ id: 9 }, { id: 2 }]), 9);
  assert.equal(largestLabelId([{}, { id: "x" }]), 0);
  resetDocumentState();
  doc.labelCounter = largestLabelId([{ id: 3 }, { id: 9 }]);
  const id = nextLabelId();
  assert.equal(id, 10);
  assert.equal(doc.labelCounter, 10);
  assert.deepEqual(placeNewLabel(id), { x: 190, y: 180 });
});
