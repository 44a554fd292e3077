// Operations made global are reachable by their names.
import { test } from "node:test";
import assert from "node:assert/strict";

test("expose places each operation on the global object under its own name", async () => {
  (globalThis as unknown as { window: unknown }).window = globalThis;
  const { expose } = await import("../../src/expose.ts");
  const op = () => 42;
  expose({ someOperation: op });
  assert.equal((globalThis as unknown as { someOperation: () => number }).someOperation(), 42);
});
