// Snapping a dragged box: positions in, positions out, and the guide shown.
import { test } from "node:test";
import assert from "node:assert/strict";
import { snapBox, snapLines, type SnapBox } from "../../../src/editing/snap-rules.ts";

// An A4 page and one other label from (300, 400) to (400, 450).
const page = { w: 794, h: 1123 };
const other: SnapBox = { x: 300, y: 400, w: 100, h: 50 };
const lines = snapLines(page, [other]);
// 5 mm on the start page: 794 px over 210 mm.
const GRID = (794 / 210) * 5;
const TOLERANCE = 6;

test("the nearest line within the tolerance wins, each axis on its own, with its guide", () => {
  const cases: [string, SnapBox, number | null, [number, number, number | null, number | null]][] =
    [
      ["free: nothing near", { x: 120, y: 200, w: 40, h: 20 }, null, [120, 200, null, null]],
      ["left edge to the page's left", { x: 4, y: 200, w: 40, h: 20 }, null, [0, 200, 0, null]],
      [
        "right edge to the page's right",
        { x: 758, y: 200, w: 40, h: 20 },
        null,
        [754, 200, 794, null],
      ],
      [
        "middle to the page's middle",
        { x: 120, y: 549, w: 40, h: 20 },
        null,
        [120, 551.5, null, 561.5],
      ],
      [
        "top to the other label's bottom",
        { x: 120, y: 453, w: 40, h: 20 },
        null,
        [120, 450, null, 450],
      ],
      [
        "left to the other's right, top to its top",
        { x: 402, y: 397, w: 40, h: 20 },
        null,
        [400, 400, 400, 400],
      ],
      [
        "centres on the other's centres",
        { x: 328, y: 413, w: 40, h: 20 },
        null,
        [330, 415, 350, 425],
      ],
      ["just beyond the tolerance", { x: 407, y: 200, w: 40, h: 20 }, null, [407, 200, null, null]],
      // Left 3 px from 300, centre half a pixel from 350: the centre wins.
      [
        "the nearest of edges and centre",
        { x: 297, y: 200, w: 105, h: 20 },
        null,
        [297.5, 200, 350, null],
      ],
      // 115 is 1.57 px past the grid line at 6 × 5 mm, 200 is 7.95 px short of the one at 11 × 5 mm.
      [
        "to the grid, no guide",
        { x: 115, y: 200, w: 40, h: 20 },
        GRID,
        [113.43, 207.95, null, null],
      ],
      // The grid line at 302.48 is nearer, but the other label's edge at 300 is an alignment.
      [
        "a line before the grid",
        { x: 301.5, y: 200, w: 40, h: 20 },
        GRID,
        [300, 207.95, 300, null],
      ],
    ];
  for (const [name, box, grid, [x, y, gx, gy]] of cases) {
    const s = snapBox(box, lines, grid, TOLERANCE);
    assert.deepEqual(
      [Math.round(s.x * 100) / 100, Math.round(s.y * 100) / 100, s.guideX, s.guideY],
      [x, y, gx, gy],
      name,
    );
  }
});
