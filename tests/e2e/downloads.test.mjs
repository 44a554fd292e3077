// The real program: a download the page hands over goes through a native save dialog.
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startSession, topLevelWindows } from "./lib/webdriver.mjs";

describe("downloads", () => {
  let session;
  before(async () => {
    session = await startSession();
    await session.waitForDocument();
  });
  after(() => session?.quit());

  test("asks where to save instead of writing anywhere by itself", async () => {
    const before = new Set((await topLevelWindows()).map((w) => w.id));
    await session.execute(`
      const blob = new Blob(['{"v":2}'], { type: "application/json" });
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = "Lote 3/2024.numprj";
      document.body.appendChild(a);
      a.click();
      a.remove();
      return 1;`);
    const dialog = await session.waitFor(
      async () =>
        (await topLevelWindows()).find((w) => !before.has(w.id) && w.width > 100 && w.height > 100),
      { what: "the save dialog" },
    );
    assert.notDeepEqual([dialog.width, dialog.height], [1280, 800], JSON.stringify(dialog));
    // Nothing lands in the usual download folder while the user has not chosen.
    const home = process.env.HOME ?? "";
    const downloads = join(home, "Downloads");
    const written = existsSync(downloads)
      ? readdirSync(downloads).filter((name) => name.includes("2024.numprj"))
      : [];
    assert.deepEqual(written, []);
    // The page keeps running while the dialog is open.
    assert.equal(await session.execute("return document.readyState;"), "complete");
  });
});
