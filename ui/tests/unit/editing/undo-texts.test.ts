// The status texts of undo and redo count the steps left.
import { test } from "node:test";
import assert from "node:assert/strict";
import { redoneStatus, undoneStatus } from "../../../src/editing/undo-texts.ts";

test("status texts count the steps left, singular only for one", () => {
  const cases: [number, string, string][] = [
    [0, "Deshecho (0 pasos más)", "Rehecho (0 pasos más)"],
    [1, "Deshecho (1 paso más)", "Rehecho (1 paso más)"],
    [2, "Deshecho (2 pasos más)", "Rehecho (2 pasos más)"],
    [49, "Deshecho (49 pasos más)", "Rehecho (49 pasos más)"],
  ];
  for (const [n, undone, redone] of cases) {
    assert.equal(undoneStatus(n), undone);
    assert.equal(redoneStatus(n), redone);
  }
});
