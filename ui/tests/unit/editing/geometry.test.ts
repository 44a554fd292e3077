// Resizing boxes with their handles: the fixed-text corner and the four image corners.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  positionReadout,
  resizeImageBox,
  resizeStaticBox,
  sizeReadout,
  type Corner,
  type ImageBox,
} from "../../../src/editing/geometry.ts";

const SCALE = (794 / 210) * 10; // A4 page at 210 mm: 37.8095… px per cm
const close = (actual: number, expected: number, what: string) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} ≠ ${expected}`);

test("image corners: sizes and positions by corner, with and without Shift", () => {
  const start: ImageBox = { boxW: 4, boxH: 3, x: 100, y: 200 };
  const rows: [Corner, number, number, boolean, ImageBox][] = [
    // corner, dx cm, dy cm, Shift, expected
    ["se", 1, 0, false, { boxW: 5, boxH: 3.75, x: 100, y: 200 }],
    ["se", 1, 1, true, { boxW: 5, boxH: 4, x: 100, y: 200 }],
    ["se", 1, 5, false, { boxW: 5, boxH: 3.75, x: 100, y: 200 }],
    ["sw", -1, 0, false, { boxW: 5, boxH: 3.75, x: 100 - SCALE, y: 200 }],
    ["sw", -1, 1, true, { boxW: 5, boxH: 4, x: 100 - SCALE, y: 200 }],
    ["ne", 1, -1, true, { boxW: 5, boxH: 4, x: 100, y: 200 - SCALE }],
    ["ne", 2, -1, false, { boxW: 6, boxH: 4.5, x: 100, y: 200 - SCALE }],
    ["nw", -1, -1, true, { boxW: 5, boxH: 4, x: 100 - SCALE, y: 200 - SCALE }],
    ["nw", 1, 0.5, true, { boxW: 3, boxH: 2.5, x: 100 + SCALE, y: 200 + SCALE / 2 }],
  ];
  for (const [corner, dx, dy, shift, want] of rows) {
    const got = resizeImageBox(corner, start, dx, dy, shift, SCALE);
    for (const k of ["boxW", "boxH", "x", "y"] as const) {
      close(got[k], want[k], `${corner} ${dx},${dy}${shift ? " shift" : ""} ${k}`);
    }
  }
});

test("at the minimum width the dragged edge still follows the pointer", () => {
  const start: ImageBox = { boxW: 4, boxH: 3, x: 100, y: 200 };
  const got = resizeImageBox("sw", start, 10, 0, false, SCALE);
  close(got.boxW, 0.5, "width");
  close(got.boxH, 0.375, "height follows the width");
  close(got.x, 100 + 10 * SCALE, "left edge");
  const free = resizeImageBox("nw", start, 10, 10, true, SCALE);
  assert.deepEqual([free.boxW, free.boxH], [0.5, 0.5]);
  close(free.y, 200 + 10 * SCALE, "top edge");
});

test("fixed-text box: at least 1 cm wide and 0.5 cm high; an unset height starts from 0", () => {
  const rows: [number, number, number, number, number, number][] = [
    // start w, start h, dx, dy, w, h
    [5, 2, 1, 1, 6, 3],
    [5, 2, -10, -10, 1, 0.5],
    [5, 0, 0, 0.2, 5, 0.5],
    [5, 0, 0, 1.5, 5, 1.5],
  ];
  for (const [w, h, dx, dy, ew, eh] of rows) {
    assert.deepEqual(resizeStaticBox({ boxW: w, boxH: h }, dx, dy), { boxW: ew, boxH: eh });
  }
});

test("readouts", () => {
  assert.equal(sizeReadout(5, 3.75), "W: 5.0cm  H: 3.8cm");
  assert.equal(sizeReadout(0.5, 0.375), "W: 0.5cm  H: 0.4cm");
  assert.equal(positionReadout(54.6, -3.2), "X: 55  Y: -3");
});
