// Records written through the host: in one call while short, otherwise in parts cut from pieces of
// any length, never between the two halves of a character outside the basic plane.
import { test } from "node:test";
import assert from "node:assert/strict";
import { WRITE_PART_CHARS, writeRecord } from "../../../src/projects/host.ts";

/** The calls a write makes, with the pieces it asked for counted as they are taken. */
async function written(content: string | Iterable<string>) {
  const calls: { command: string; text?: string }[] = [];
  (globalThis as { window?: unknown }).window = {
    velumoHost: {
      invoke: async (command: string, args: { text?: string }) => {
        calls.push({ command, text: args.text });
        return command === "start" ? "w1" : null;
      },
    },
  };
  await writeRecord(
    content,
    async (text) => calls.push({ command: "whole", text }),
    () => window.velumoHost!.invoke("start", {}),
  );
  return calls;
}

const W = WRITE_PART_CHARS;
const emoji = "😀";

test("a record of any pieces arrives whole, in parts no longer than a part, none split in a character", async () => {
  const cases: [string, string[]][] = [
    ["one text past two parts", ["a".repeat(2 * W + 5)]],
    ["a piece ending on a part's edge", ["x".repeat(W), "y".repeat(W), "z".repeat(10)]],
    ["small pieces before a large one", ["{", "b".repeat(100), "c".repeat(3 * W)]],
    // The part's last unit would be the first half of a character: it moves to the next part.
    ["a character across the edge", ["d".repeat(W - 1) + emoji.repeat(W + 3)]],
    [
      "pieces that are all characters outside the plane",
      [emoji.repeat(W / 2 + 1), emoji.repeat(W)],
    ],
  ];
  for (const [name, pieces] of cases) {
    const calls = await written(pieces);
    const parts = calls.filter((c) => c.command === "project_write_part").map((c) => c.text!);
    assert.equal(calls[0].command, "start", name);
    assert.equal(calls.at(-1)!.command, "project_write_finish", name);
    assert.equal(parts.join(""), pieces.join(""), name);
    for (const part of parts) {
      assert.ok(part.length > 0 && part.length <= W, name);
      const last = part.charCodeAt(part.length - 1);
      assert.ok(!(last >= 0xd800 && last <= 0xdbff), `${name}: a part ends inside a character`);
    }
  }
});

test("a record of at most two parts goes in one call, whether text or pieces", async () => {
  for (const content of ["{}", ["{", "x".repeat(2 * W - 2), "}"]]) {
    const calls = await written(content);
    assert.deepEqual(
      calls.map((c) => c.command),
      ["whole"],
    );
    assert.equal(calls[0].text, typeof content === "string" ? content : content.join(""));
  }
});

test("pieces are asked for only as the parts reach them", async () => {
  const asked: number[] = [];
  const calls: string[] = [];
  function* pieces() {
    for (let i = 0; i < 6; i++) {
      asked.push(calls.length);
      yield String(i).repeat(W);
    }
  }
  (globalThis as { window?: unknown }).window = {
    velumoHost: {
      invoke: async (command: string) => {
        calls.push(command);
        return command === "start" ? "w1" : null;
      },
    },
  };
  await writeRecord(
    pieces(),
    async () => calls.push("whole"),
    () => window.velumoHost!.invoke("start", {}),
  );
  // Three are taken to learn the record is long; each later one once the parts before it are sent.
  assert.deepEqual(asked, [0, 0, 0, 4, 5, 6]);
});
