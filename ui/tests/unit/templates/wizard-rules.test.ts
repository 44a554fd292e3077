// What the template wizard makes of its fields: integer readings, the preview and the labels it creates.
import { test } from "node:test";
import assert from "node:assert/strict";
import { TEMPLATES, findTemplate, type TemplateRecord } from "../../../src/templates/templates.ts";
import {
  buildWizardLabels,
  numberPreview,
  readWizardInt,
  wizardIntOr,
  type WizardFields,
} from "../../../src/templates/wizard-rules.ts";

const factura = findTemplate("factura")!;

const EMPTY: WizardFields = { company: {}, from: "", to: "", prefix: "FAC-", digits: "" };

test("integers are read from the leading digits of the text", () => {
  const cases: [string, number][] = [
    ["42", 42],
    ["-7", -7],
    ["12abc", 12],
    ["3.9", 3],
    ["007", 7],
    ["0", 0],
  ];
  for (const [text, expected] of cases) assert.equal(readWizardInt(text), expected, text);
  for (const text of ["", "abc", "-", ".5"]) assert.ok(Number.isNaN(readWizardInt(text)), text);
});

test("no number or 0 falls back; any other reading stays, negative ones too", () => {
  const cases: [string, number, number][] = [
    ["", 100, 100],
    ["abc", 1, 1],
    ["0", 6, 6],
    ["0.9", 6, 6],
    ["-3", 1, -3],
    ["250 unidades", 100, 250],
  ];
  for (const [text, fallback, expected] of cases) {
    assert.equal(wizardIntOr(text, fallback), expected, text);
  }
});

test("the preview pads the start text as typed, with the width read from the digits field", () => {
  const cases: [string, string, string, string][] = [
    ["FAC-", "1", "6", "FAC-000001"],
    ["FAC-", "", "6", "FAC-000001"],
    ["", "42", "", "000042"],
    ["REC-", "0042", "3", "REC-0042"],
    ["REC-", "1234567", "6", "REC-1234567"],
    ["X", "5", "0", "X000005"],
    ["X", "5", "abc", "X000005"],
    ["X", "5", "2.8", "X05"],
  ];
  for (const [prefix, start, digits, expected] of cases) {
    assert.equal(numberPreview(prefix, start, digits), expected, `${prefix}|${start}|${digits}`);
  }
});

test("an absurd width does not build an absurd preview", () => {
  assert.ok(numberPreview("", "1", "999999999").length <= 1000);
});

test("every field empty and no logo gives only the numbering label, with its fall-backs", () => {
  for (const t of TEMPLATES) {
    const labels = buildWizardLabels(t, { ...EMPTY, prefix: t.wizardPositions.num!.prefix! }, null);
    assert.equal(labels.length, 1, t.id);
    const { id, type, name, from, to, digits, prefix } = labels[0];
    assert.deepEqual(
      { id, type, name, from, to, digits, prefix },
      {
        id: 1,
        type: "num",
        name: "Numeración",
        from: 1,
        to: 100,
        digits: 6,
        prefix: t.wizardPositions.num!.prefix,
      },
    );
  }
});

test("the numbering label carries every field of its table", () => {
  const [num] = buildWizardLabels(
    factura,
    { ...EMPTY, from: "0", to: "0", digits: "0", prefix: "  A/" },
    null,
  );
  assert.deepEqual(num, {
    id: 1,
    type: "num",
    name: "Numeración",
    x: 60,
    y: 294,
    from: 1,
    to: 100,
    increment: 1,
    digits: 6,
    padChar: "0",
    prefix: "  A/",
    suffix: "",
    fontFamily: "Arial",
    fontSize: 18,
    fontBold: true,
    fontItalic: false,
    color: "#1a56db",
    align: "left",
    rotation: 0,
    varData: "",
    staticText: "",
    boxW: 5,
    boxH: 1,
    imgSrc: "",
    imgFit: "contain",
    imgFlipH: false,
    imgFlipV: false,
    bcType: "CODE128",
    bcHeight: 40,
    bcWidth: 2,
    bcShowText: true,
    qrSize: 80,
    bcMode: "serie",
  });
});

test("logo and company labels follow in table order with their positions and fixed fields", () => {
  const fields: WizardFields = {
    ...EMPTY,
    from: "17",
    to: "42x",
    digits: "4",
    company: {
      banco: " ES12 3456 ",
      nombre: "Imprenta Sur",
      dir: "   ",
      nif: "B-123",
      tel: "",
      web: "https://sur.example",
    },
  };
  const labels = buildWizardLabels(factura, fields, "data:image/png;base64,AAAA");
  assert.deepEqual(
    labels.map((lb) => [lb.id, lb.type, lb.name, lb.x, lb.y, lb.staticText]),
    [
      [1, "num", "Numeración", 60, 294, ""],
      [2, "image", "Logo", 430, 90, ""],
      [3, "statictext", "Empresa", 48, 127, "Imprenta Sur"],
      [4, "statictext", "NIF/CIF", 48, 183, "B-123"],
      [5, "statictext", "Web", 430, 196, "https://sur.example"],
      [6, "statictext", "Banco", 430, 223, "ES12 3456"],
    ],
  );
  assert.deepEqual([labels[0].from, labels[0].to, labels[0].digits], [17, 42, 4]);

  const logo = labels[1];
  assert.deepEqual(
    [logo.boxW, logo.boxH, logo.imgSrc, logo.imgFit, logo.from, logo.to, logo.digits],
    [8.4, 2.4, "data:image/png;base64,AAAA", "contain", 1, 100, 3],
  );
  assert.deepEqual(
    [logo.fontSize, logo.fontBold, logo.color, logo.bcMode, logo.rotation],
    [14, false, "#000000", "serie", 0],
  );

  const [empresa, nif] = [labels[2], labels[3]];
  assert.deepEqual(
    [empresa.fontSize, empresa.fontBold, empresa.boxW, empresa.boxH, empresa.color, empresa.to],
    [10, true, 9, 0.6, "#111111", 1],
  );
  assert.deepEqual([nif.fontBold, nif.boxW, nif.digits, nif.imgSrc], [false, 9, 3, ""]);
  assert.equal(labels[5].boxW, 8.4);
});

test("a template without positions places its labels at the fixed fall-backs; no logo place, no logo", () => {
  const bare: TemplateRecord = { ...factura, wizardPositions: {} };
  const labels = buildWizardLabels(
    bare,
    { ...EMPTY, company: { tel: "555-0100" } },
    "data:image/png;base64,AAAA",
  );
  assert.deepEqual(
    labels.map((lb) => [lb.type, lb.x, lb.y, lb.fontSize, lb.fontBold, lb.color, lb.boxW]),
    [
      ["num", 60, 294, 18, true, "#1a56db", 5],
      ["statictext", 48, 100, 10, false, "#111111", 5],
    ],
  );
});
