// Aligning and distributing boxes: positions in, positions out, for every mode and both references.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  alignBoxes,
  boundsOf,
  distributeBoxes,
  type AlignMode,
  type Box,
} from "../../../src/editing/align-rules.ts";

// Three boxes of different sizes: bounds (10, 20) to (300, 260).
const boxes: Box[] = [
  { id: 1, x: 10, y: 100, w: 40, h: 20 },
  { id: 2, x: 120, y: 20, w: 100, h: 60 },
  { id: 3, x: 250, y: 200, w: 50, h: 60 },
];
const page = { x: 0, y: 0, w: 794, h: 1123 };
const corners = (moves: { id: number; x: number; y: number }[]) => moves.map((m) => [m.x, m.y]);

test("the bounds of the selection", () => {
  assert.deepEqual(boundsOf(boxes), { x: 10, y: 20, w: 290, h: 240 });
});

test("align to the selection and to the page", () => {
  const cases: [AlignMode, "selection" | "page", number[][]][] = [
    [
      "left",
      "selection",
      [
        [10, 100],
        [10, 20],
        [10, 200],
      ],
    ],
    [
      "center",
      "selection",
      [
        [135, 100],
        [105, 20],
        [130, 200],
      ],
    ],
    [
      "right",
      "selection",
      [
        [260, 100],
        [200, 20],
        [250, 200],
      ],
    ],
    [
      "top",
      "selection",
      [
        [10, 20],
        [120, 20],
        [250, 20],
      ],
    ],
    [
      "middle",
      "selection",
      [
        [10, 130],
        [120, 110],
        [250, 110],
      ],
    ],
    [
      "bottom",
      "selection",
      [
        [10, 240],
        [120, 200],
        [250, 200],
      ],
    ],
    [
      "left",
      "page",
      [
        [0, 100],
        [0, 20],
        [0, 200],
      ],
    ],
    [
      "center",
      "page",
      [
        [377, 100],
        [347, 20],
        [372, 200],
      ],
    ],
    [
      "right",
      "page",
      [
        [754, 100],
        [694, 20],
        [744, 200],
      ],
    ],
    [
      "top",
      "page",
      [
        [10, 0],
        [120, 0],
        [250, 0],
      ],
    ],
    [
      "middle",
      "page",
      [
        [10, 551.5],
        [120, 531.5],
        [250, 531.5],
      ],
    ],
    [
      "bottom",
      "page",
      [
        [10, 1103],
        [120, 1063],
        [250, 1063],
      ],
    ],
  ];
  for (const [mode, ref, expected] of cases) {
    const frame = ref === "page" ? page : boundsOf(boxes);
    assert.deepEqual(corners(alignBoxes(boxes, mode, frame)), expected, `${mode} / ${ref}`);
  }
});

test("distribute within the selection and over the page", () => {
  const cases: [string, () => { id: number; x: number; y: number }[], number[][]][] = [
    // Widths 40 + 100 + 50 over 10..300: gaps of 50; the outer boxes stay.
    [
      "horizontal in the selection",
      () => distributeBoxes(boxes, "horizontal", null),
      [
        [10, 100],
        [100, 20],
        [250, 200],
      ],
    ],
    // Heights sorted by top: 2 (20, h 60), 1 (100, h 20), 3 (200, h 60) over 20..260: gaps of 50.
    [
      "vertical in the selection",
      () => distributeBoxes(boxes, "vertical", null),
      [
        [10, 130],
        [120, 20],
        [250, 200],
      ],
    ],
    // 794 - 190 = 604 over four gaps of 151.
    [
      "horizontal on the page",
      () => distributeBoxes(boxes, "horizontal", page),
      [
        [151, 100],
        [342, 20],
        [593, 200],
      ],
    ],
    // 1123 - 140 = 983 over four gaps of 245.75.
    [
      "vertical on the page",
      () => distributeBoxes(boxes, "vertical", page),
      [
        [10, 551.5],
        [120, 245.75],
        [250, 817.25],
      ],
    ],
    // Two boxes in the selection have nothing to space: they stay.
    [
      "two in the selection",
      () => distributeBoxes(boxes.slice(0, 2), "horizontal", null),
      [
        [10, 100],
        [120, 20],
      ],
    ],
  ];
  for (const [name, run, expected] of cases) assert.deepEqual(corners(run()), expected, name);
});
