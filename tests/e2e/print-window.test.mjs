// The real program: windows a page opens are real windows, and print() reaches the print dialog.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startSession, topLevelWindows } from "./lib/webdriver.mjs";

describe("windows opened by the page", () => {
  let session;
  let mainHandle;
  before(async () => {
    session = await startSession();
    await session.waitForDocument();
    mainHandle = await session.windowHandle();
  });
  after(() => session?.quit());

  test("window.open gives a second window holding what the page wrote", async () => {
    const opened = await session.execute(`
      const w = window.open("", "_blank");
      if (!w) return false;
      w.document.open();
      w.document.write('<!doctype html><title>Impresión</title>' +
        '<div class="page">Hoja 1</div><div class="page">Hoja 2</div>');
      w.document.close();
      return true;`);
    assert.equal(opened, true);
    const handles = await session.waitFor(
      async () => {
        const all = await session.windowHandles();
        return all.length === 2 && all;
      },
      { what: "a second window handle" },
    );
    const printHandle = handles.find((handle) => handle !== mainHandle);
    await session.switchToWindow(printHandle);
    const pages = await session.execute(
      "return [...document.querySelectorAll('.page')].map((p) => p.textContent);",
    );
    assert.deepEqual(pages, ["Hoja 1", "Hoja 2"]);
    assert.equal(await session.title(), "Impresión");
    const shown = await session.waitFor(
      async () => (await topLevelWindows()).some((w) => w.title === "Impresión" && w.width > 10),
      { what: "the print window on screen" },
    );
    assert.ok(shown);
  });

  // WebKit does not hand print() of a page driven by WebDriver to the program (the print dialog
  // only appears when a person runs it), so this checks what the page and the user see around it.
  test("print() in that window returns and leaves the window open until the user closes it", async () => {
    const handles = await session.windowHandles();
    const printHandle = handles.find((handle) => handle !== mainHandle);
    await session.switchToWindow(printHandle);
    assert.equal(await session.execute("window.print(); return 'returned';"), "returned");
    await new Promise((done) => setTimeout(done, 500));
    assert.deepEqual((await session.windowHandles()).sort(), [...handles].sort());
    assert.equal(await session.execute("return document.querySelectorAll('.page').length;"), 2);
  });
});
