// Lines and rectangles on the sheet: the rectangles each one fills, in page px, through the same
// layout that feeds the canvas painter and the host's engine.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import type { LayoutEnvironment } from "../../../src/output/sheet-layout.ts";
import { labelItems } from "../../../src/output/sheet-layout.ts";

const env: LayoutEnvironment = {
  measure: { width: () => 0, metrics: () => ({ ascent: 0, descent: 0 }) },
  picture: () => null,
};
// 40 px per cm: 4 px per mm, so the expected rectangles stay whole numbers.
const PX_PER_CM = 40;

function shape(type: "line" | "rect", fields: Partial<Label>): Label {
  return { ...createLabel(type, 1), x: 100, y: 200, ...fields };
}

test("each shape's rectangles, fill under stroke, in the label's colours", () => {
  const cases: [string, Label, unknown[]][] = [
    [
      "a 5 cm line, 0.5 mm thick",
      shape("line", {}),
      [{ kind: "rects", color: "#000000", rects: [100, 200, 200, 2], snap: true }],
    ],
    [
      "a red 2 cm line, 1 mm thick",
      shape("line", { boxW: 2, strokeMm: 1, color: "#f00" }),
      [{ kind: "rects", color: "#ff0000", rects: [100, 200, 80, 4], snap: true }],
    ],
    ["a line of no thickness draws nothing", shape("line", { strokeMm: 0 }), []],
    [
      "a 3 × 2 cm frame, 1 mm, unfilled: top, bottom, left, right inside the box",
      shape("rect", { boxW: 3, boxH: 2, strokeMm: 1 }),
      [
        {
          kind: "rects",
          color: "#000000",
          rects: [100, 200, 120, 4, 100, 276, 120, 4, 100, 204, 4, 72, 216, 204, 4, 72],
          snap: true,
        },
      ],
    ],
    [
      "a filled box without a frame",
      shape("rect", { boxW: 3, boxH: 2, strokeMm: 0, filled: true, fill: "#00ff00" }),
      [{ kind: "rects", color: "#00ff00", rects: [100, 200, 120, 80], snap: true }],
    ],
    [
      "a frame thicker than half the box fills it",
      shape("rect", { boxW: 1, boxH: 1, strokeMm: 20, color: "#123456" }),
      [
        {
          kind: "rects",
          color: "#123456",
          rects: [100, 200, 40, 20, 100, 220, 40, 20, 100, 220, 20, 0, 120, 220, 20, 0],
          snap: true,
        },
      ],
    ],
  ];
  for (const [name, lb, expected] of cases) {
    assert.deepEqual(labelItems(lb, 0, PX_PER_CM, env), expected, name);
  }
});

test("a filled frame draws its fill first, and a turned line turns about its corner", () => {
  const framed = labelItems(
    shape("rect", { boxW: 1, boxH: 1, strokeMm: 1, filled: true, fill: "#ffff00" }),
    0,
    PX_PER_CM,
    env,
  );
  assert.deepEqual(
    framed.map((item) => item.kind === "rects" && item.color),
    ["#ffff00", "#000000"],
  );
  const [turned] = labelItems(shape("line", { rotation: 90 }), 0, PX_PER_CM, env);
  assert.equal(turned.kind, "group");
});

test("records without the shape fields, as older programs never wrote them, still draw", () => {
  const bare = { id: 1, type: "rect", x: 0, y: 0 } as unknown as Label;
  const [frame] = labelItems(bare, 0, PX_PER_CM, env);
  // 5 × 3 cm with a 0.3 mm frame.
  assert.ok(frame.kind === "rects");
  assert.deepEqual(frame.rects.slice(0, 4), [0, 0, 200, 1.2]);
});
