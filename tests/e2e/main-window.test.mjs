// The real program: the main window, the document store served under velumo://app/.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";

describe("main window", () => {
  let session;
  before(async () => {
    session = await startSession();
    await session.waitForDocument();
  });
  after(() => session?.quit());

  test("opens titled Velumo Desktop at 1280 × 800 on the main document", async () => {
    assert.equal(await session.title(), "Velumo Desktop");
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1280, 800]);
    assert.equal(await session.url(), "velumo://app/index.html");
  });

  test("does not shrink below 900 × 600", async () => {
    const before = await session.windowRect();
    try {
      await session.command("POST", "/window/rect", { width: 600, height: 400 });
      const rect = await session.windowRect();
      assert.deepEqual([rect.width, rect.height], [900, 600]);
    } finally {
      await session.command("POST", "/window/rect", { width: before.width, height: before.height });
    }
  });

  test("shows the main document of the store, byte for byte", async () => {
    const dist = process.env.VELUMO_UI_DIST;
    assert.ok(dist, "VELUMO_UI_DIST must name the designer build the store was made from");
    const expected = readFileSync(join(dist, "index.html"), "utf8");
    const served = await session.settle("fetch('velumo://app/index.html').then((r) => r.text())");
    assert.equal(served.value, expected);
  });

  test("serves the main document for the bare origin, '/' and a trailing '/'", async () => {
    const main = (await session.settle("fetch('/index.html').then((r) => r.text())")).value;
    for (const address of ["velumo://app", "velumo://app/", "velumo://app/index.html/"]) {
      const answer = await session.settle(
        `fetch(${JSON.stringify(address)}).then((r) => r.text())`,
      );
      assert.equal(answer.value, main, address);
    }
  });

  test("answers a missing document as missing, so the page's fall-back runs", async () => {
    const fetched = await session.settle("fetch('/no-such-library.min.js').then((r) => r.status)");
    assert.ok("rejected" in fetched, `expected a failed fetch, got ${JSON.stringify(fetched)}`);
    const script = await session.settle(`new Promise((done) => {
      const element = document.createElement("script");
      element.src = "no-such-library.min.js";
      element.onload = () => done("loaded");
      element.onerror = () => done("error");
      document.head.appendChild(element);
    })`);
    assert.equal(script.value, "error");
  });

  test("sends documents with the content type of their kind", async () => {
    const types = await session.settle(`Promise.all(["/index.html", "/main.js", "/main.css"].map(
      (path) => fetch(path).then((r) => r.headers.get("Content-Type"))))`);
    assert.deepEqual(
      types.value.map((type) => type.split(";")[0]),
      ["text/html", "text/javascript", "text/css"],
    );
  });
});
