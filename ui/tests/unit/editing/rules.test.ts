// Type tags of the label list, names of copies and the text left by in-place editing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyName, editedText, typeTag } from "../../../src/editing/rules.ts";

test("type tags are the first three letters of the type name in capitals", () => {
  const cases: [string, string][] = [
    ["num", "NÚM"],
    ["barcode", "C. "],
    ["qr", "QR"],
    ["text", "TEX"],
    ["statictext", "TEX"],
    ["image", "IMA"],
    ["sello", "SEL"],
  ];
  for (const [type, tag] of cases) assert.equal(typeTag(type), tag);
});

test("a copy's name", () => {
  assert.equal(copyName("Texto 2"), "Texto 2 (copia)");
  assert.equal(copyName("Texto 2 (copia)"), "Texto 2 (copia) (copia)");
});

test("in-place text loses one final line break only", () => {
  const cases: [string, string][] = [
    ["Hola", "Hola"],
    ["Hola\n", "Hola"],
    ["Hola\n\n", "Hola\n"],
    ["A\nB", "A\nB"],
    ["", ""],
  ];
  for (const [visible, text] of cases) assert.equal(editedText(visible), text);
});
