// The real program: alert becomes a native message box that does not hold up the page.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";

import { startSession, topLevelWindows } from "./lib/webdriver.mjs";
import { focusWindow, ownerOf, waitUntil } from "./lib/xdisplay.mjs";

const messageBoxes = async () =>
  (await topLevelWindows()).filter(
    (w) => w.title === "Velumo Desktop" && w.width > 10 && w.width < 1280,
  );

describe("message boxes", () => {
  let session;
  before(async () => {
    session = await startSession();
    await session.waitForDocument();
  });
  after(() => session?.quit());

  test("alert returns at once and leaves a native box open", async () => {
    assert.equal((await messageBoxes()).length, 0);
    const result = await session.execute(
      "window.__afterAlert = false; alert('Agrega al menos una etiqueta primero.'); " +
        "window.__afterAlert = true; return window.__afterAlert;",
    );
    assert.equal(result, true);
    const boxes = await session.waitFor(
      async () => {
        const found = await messageBoxes();
        return found.length > 0 && found;
      },
      { what: "the native message box" },
    );
    assert.equal(boxes.length, 1);
    // It belongs to the main window, so it opens over it even when no window has the focus.
    const main = (await topLevelWindows()).find(
      (w) => w.title === "Velumo Desktop" && w.width >= 1280,
    );
    assert.equal(ownerOf(boxes[0]), parseInt(main.id, 16));
    // The page goes on running while the box is open.
    assert.equal(await session.execute("return 6 * 7;"), 42);
  });

  test("with another program in front, a message box still belongs to the main window", async () => {
    const other = spawn("xlogo", ["-geometry", "200x200+1600+800"], {
      stdio: "ignore",
    });
    try {
      const logo = await waitUntil(
        () =>
          topLevelWindows().find((w) => w.title === "xlogo" && w.width > 10),
        { what: "the other program's window" },
      );
      focusWindow(logo);
      const before = new Set((await messageBoxes()).map((w) => w.id));
      await session.execute("alert('Exportación terminada.'); return null;");
      const box = await session.waitFor(
        async () => (await messageBoxes()).find((w) => !before.has(w.id)),
        { what: "the native message box" },
      );
      const main = topLevelWindows().find(
        (w) => w.title === "Velumo Desktop" && w.width >= 1280,
      );
      assert.equal(ownerOf(box), parseInt(main.id, 16));
    } finally {
      other.kill();
    }
  });
});
