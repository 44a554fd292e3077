// Windows of lines over a long text: what a window shows and how its edit goes back into the whole.
import assert from "node:assert/strict";
import { test } from "node:test";
import { lineWindow, spliceLineWindow } from "../../../src/editing/big-text-rules.ts";

const text = ["a", "b", "c", "d", "e"].join("\n");

test("a window shows its lines, held within the text", () => {
  const cases: [string, string, number, number, string, number, number][] = [
    // name, text, first, size → window text, first, count
    ["the start", text, 0, 2, "a\nb", 0, 2],
    ["the middle", text, 2, 2, "c\nd", 2, 2],
    ["past the end shows the last window", text, 9, 2, "d\ne", 3, 2],
    ["larger than the text", text, 0, 10, text, 0, 5],
    ["an empty last line is a line", "a\nb\n", 0, 3, "a\nb\n", 0, 3],
    ["an empty text", "", 0, 3, "", 0, 1],
  ];
  for (const [name, whole, first, size, shown, shownFirst, count] of cases) {
    const w = lineWindow(whole, first, size);
    assert.deepEqual([w.text, w.first, w.count], [shown, shownFirst, count], name);
  }
});

test("an edited window replaces exactly its lines, whatever their number", () => {
  const cases: [string, number, string, string][] = [
    ["one line changed", 1, "B\nc", "a\nB\nc\nd\ne"],
    ["a line added", 1, "b\nb2\nc", "a\nb\nb2\nc\nd\ne"],
    ["the window emptied", 3, "", "a\nb\nc\n"],
    ["the first window", 0, "x", "x\nc\nd\ne"],
  ];
  for (const [name, first, edited, expected] of cases) {
    assert.equal(spliceLineWindow(text, first, 2, edited), expected, name);
  }
});

test("100,000 lines: the window far down the text is found and replaced in place", () => {
  const lines = Array.from({ length: 100_000 }, (_, i) => "v" + i);
  const whole = lines.join("\n");
  const w = lineWindow(whole, 99_000, 500);
  assert.equal(w.text.split("\n")[0], "v99000");
  assert.equal(w.total, 100_000);
  const edited = spliceLineWindow(whole, 99_000, 500, w.text.replace("v99000", "cambiado"));
  const back = edited.split("\n");
  assert.equal(back.length, 100_000);
  assert.equal(back[99_000], "cambiado");
  assert.equal(back[98_999], "v98999");
});
