// The built designer loads in a page with a host bridge and reaches no outside address.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown } from "./harness.ts";

after(shutdown);

test("the main document loads from the store and contacts nothing outside", async () => {
  const app = await openApp();
  try {
    assert.equal(await app.page.title(), "Velumo Desktop");
    assert.equal(await app.page.evaluate(() => typeof window.velumoHost?.invoke), "function");
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});
