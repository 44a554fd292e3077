// The rulers' marks: every millimetre, half centimetres longer, centimetres numbered in mm.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rulerMarks } from "../../../src/editing/ruler-rules.ts";

test("marks along a side, thinned when millimetres are too close to tell apart", () => {
  // 4 px per mm over 12 mm.
  const marks = rulerMarks(48, 4);
  assert.deepEqual(
    marks.map((m) => [m.pos, m.size, m.label ?? ""]),
    [
      [0, "cm", "0"],
      [4, "mm", ""],
      [8, "mm", ""],
      [12, "mm", ""],
      [16, "mm", ""],
      [20, "half", ""],
      [24, "mm", ""],
      [28, "mm", ""],
      [32, "mm", ""],
      [36, "mm", ""],
      [40, "cm", "10"],
      [44, "mm", ""],
      [48, "mm", ""],
    ],
  );
  // An A4 width at 96 px per inch: 210 mm, 22 numbered marks, the last at 210.
  const a4 = rulerMarks(794, 794 / 210);
  assert.equal(a4.length, 211);
  assert.deepEqual(
    a4
      .filter((m) => m.label)
      .map((m) => m.label)
      .slice(-2),
    ["200", "210"],
  );
  // Marks 4 px apart with 5 px asked for: half centimetres and centimetres only.
  assert.deepEqual(
    rulerMarks(48, 4, 5).map((m) => m.size),
    ["cm", "half", "cm"],
  );
  assert.deepEqual(rulerMarks(0, 4), []);
});
