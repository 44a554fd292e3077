// The real program: the host bridge as the page sees it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";

describe("host bridge", () => {
  let session;
  before(async () => {
    session = await startSession();
    await session.waitForDocument();
  });
  after(() => session?.quit());

  test("is in place before the page's own scripts run", async () => {
    // The main document adds the desktop bridge program only when it finds the bridge.
    const added = await session.execute(
      "return [...document.querySelectorAll('script[src]')].some((s) => /desktop\\.js$/.test(s.src));",
    );
    assert.equal(added, true);
  });

  const refusals = [
    ["an unknown name", "'open_everything', {}", "Comando desconocido: open_everything"],
    [
      "a name in other letter case",
      "'GET_HARDWARE_ID', {}",
      "Comando desconocido: GET_HARDWARE_ID",
    ],
    [
      "a missing argument",
      "'project_open_file', {}",
      "Falta el argumento 'path' de project_open_file",
    ],
    [
      "a wrongly typed argument",
      "'project_save_file', { path: 7, content: '' }",
      "El argumento 'path' de project_save_file debe ser un texto",
    ],
  ];
  for (const [what, call, error] of refusals) {
    test(`rejects ${what} with a plain string`, async () => {
      const answer = await session.settle(`window.velumoHost.invoke(${call})`);
      assert.deepEqual(answer, { rejected: error, type: "string" });
    });
  }

  test("two calls made one right after the other both settle", async () => {
    const answer = await session.settle(`Promise.allSettled([
      window.velumoHost.invoke("project_open_file", { path: "/nonexistent/a.vlmox" }),
      window.velumoHost.invoke("project_open_file", { path: "/nonexistent/b.vlmox" }),
    ]).then((results) => results.map((r) => r.status + ":" + typeof (r.reason ?? r.value)))`);
    assert.deepEqual(answer.value, ["rejected:string", "rejected:string"]);
  });
});
