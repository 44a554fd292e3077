// The real program: the host bridge as the page sees it.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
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

  // Frames inside the page are not the program. A data: frame has an origin of its own and cannot
  // read the main frame's bridge; what it posts to the handler itself runs nothing, key or no key.
  // Each call asks for a file to be written, so that a call that got through would leave it.
  const KEY = "0123456789abcdef0123456789abcdef";
  const strangers = [
    ["a data: frame without the key", "data", null],
    ["a data: frame with a made-up key", "data", KEY],
    ["a frame of the page's own origin without the key", "srcdoc", null],
  ];
  for (const [what, kind, key] of strangers) {
    test(`${what} is refused and runs nothing`, async () => {
      const target = join(session.folders.root, `puente-${kind}-${key ? "clave" : "sin"}.vlmox`);
      const message = JSON.stringify({
        ...(key ? { key } : {}),
        command: "project_save_file",
        args: { path: target, content: "{}" },
      });
      const frameProgram = `
        const report = (answer) => parent.postMessage({ velumoFrameTest: answer }, "*");
        let parentBridge;
        try {
          parentBridge = typeof parent.velumoHost;
        } catch (error) {
          parentBridge = error.name;
        }
        const handler = window.webkit?.messageHandlers?.velumoBridge;
        if (!handler) report({ parentBridge, own: typeof window.velumoHost, answer: "no handler" });
        else handler.postMessage(${JSON.stringify(message)}).then(
          (text) => report({ parentBridge, own: typeof window.velumoHost, answer: JSON.parse(text) }),
          (error) => report({ parentBridge, own: typeof window.velumoHost, answer: String(error) }),
        );`;
      const answer = await session.settle(
        `new Promise((resolve) => {
          const frame = document.createElement("iframe");
          const heard = (event) => {
            if (event.source !== frame.contentWindow || !event.data?.velumoFrameTest) return;
            window.removeEventListener("message", heard);
            frame.remove();
            resolve(event.data.velumoFrameTest);
          };
          window.addEventListener("message", heard);
          const page = "<script>" + arguments[0] + "<\/script>";
          if (arguments[1] === "data") frame.src = "data:text/html," + encodeURIComponent(page);
          else frame.srcdoc = page;
          document.body.append(frame);
        })`,
        [frameProgram, kind],
      );
      const refused = {
        ok: false,
        error: "El puente del programa solo atiende a la página principal de Velumo Desktop",
      };
      const expected =
        kind === "data"
          ? { parentBridge: "SecurityError", own: "undefined", answer: refused }
          : { parentBridge: "object", own: "undefined", answer: refused };
      assert.deepEqual(answer.value, expected);
      assert.equal(existsSync(target), false);
    });
  }
});
