// The real program against an account service that accepts every request and never answers (a
// firewall that drops packets, a proxy that waits): waits end within the limit, the user can cancel
// them, and file work never waits for the network.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { STANDIN_HOST_BIN as BINARY, startStandin } from "./lib/standin.mjs";
import { startSession } from "./lib/webdriver.mjs";

/** The host gives up on a whole request after this long; the designer's wait ends with it. */
const REQUEST_LIMIT_MS = 30_000;

let standin;
const admin = (method, path, body) => standin.admin(method, path, body);

describe("a service that accepts and never answers", () => {
  let session;
  before(async () => {
    standin = await startStandin();
    session = await startSession({ binary: BINARY });
    await session.waitForDocument();
    // A session first, while the service still answers; then it falls silent.
    await session.waitFor(
      () =>
        session.execute(
          "return document.documentElement.dataset.ready === '1' && !!localStorage.getItem('auth_token') && document.getElementById('user-badge').classList.contains('show');",
        ),
      { timeoutMs: 90_000, what: "a desktop session" },
    );
    await admin("POST", "/__admin/silence", { on: true });
  });
  after(async () => {
    await session?.quit();
    await standin?.stop();
  });

  const overlay = () =>
    session.execute(`
      return {
        shown: !document.getElementById("loading").hidden,
        text: document.getElementById("loading-msg").textContent,
        cancel: !document.getElementById("loading-cancel").hidden,
        info: document.getElementById("st-info").textContent,
      };`);

  const newProject = async (name) => {
    // The dialog opens once the design is known to lose nothing.
    await session.settle("newProject()");
    await session.execute(`
      document.getElementById("new-project-name").value = ${JSON.stringify(name)};
      window.__created = confirmNewProject().then(() => "done");
      return null;`);
  };

  test("Nuevo proyecto ends with the network error within the limit while a file save completes", async () => {
    const file = join(session.folders.root, "Mientras tanto.vlmox");
    const started = Date.now();
    await newProject("Sin red");
    const waiting = await overlay();
    assert.deepEqual([waiting.shown, waiting.text, waiting.cancel], [true, "Creando proyecto…", true]);
    // The new design is there at once: only its cloud copy waits.
    assert.equal(await session.execute("return getProjectData().name;"), "Sin red");

    // Four more silent relay calls, then a file save: the save must not queue behind them.
    const saved = await session.settle(`(async () => {
      for (let i = 0; i < 4; i++) {
        window.velumoHost.invoke("api_request", { method: "GET", path: "/api/projects", body: null, token: null }).catch(() => null);
      }
      const t0 = performance.now();
      await window.velumoHost.invoke("project_save_file", {
        path: ${JSON.stringify(file)},
        content: JSON.stringify(getProjectData()),
      });
      return performance.now() - t0;
    })()`);
    assert.equal(saved.rejected, undefined, JSON.stringify(saved));
    console.log(`file save while the service is silent: ${Math.round(saved.value)} ms`);
    assert.equal(JSON.parse(readFileSync(file, "utf8")).name, "Sin red");

    const ended = await session.waitFor(
      async () => {
        const o = await overlay();
        return !o.shown && o;
      },
      { timeoutMs: REQUEST_LIMIT_MS * 3, intervalMs: 250, what: "the overlay to close" },
    );
    const elapsed = Date.now() - started;
    console.log(`"Nuevo proyecto" ended after ${elapsed} ms`);
    assert.equal(ended.info, "Proyecto creado — guarda cuando tengas conexión");
    // Within the host's request limit, with a margin for a busy machine and the driver's polling.
    assert.ok(elapsed < REQUEST_LIMIT_MS + 15_000, `ended after ${elapsed} ms`);
  });

  test("the wait can be cancelled at once", async () => {
    await newProject("Cancelado");
    assert.equal((await overlay()).shown, true);
    const clicked = Date.now();
    const button = await session.command("POST", "/element", {
      using: "css selector",
      value: "#loading-cancel",
    });
    await session.command("POST", `/element/${Object.values(button)[0]}/click`, {});
    const after = await session.waitFor(
      async () => {
        const o = await overlay();
        return !o.shown && o;
      },
      { timeoutMs: 10_000, what: "the overlay to close on Cancelar" },
    );
    console.log(`cancelled after ${Date.now() - clicked} ms`);
    assert.equal(after.info, "Proyecto creado — guarda cuando tengas conexión");
    assert.equal(await session.execute("return getProjectData().name;"), "Cancelado");
  });
});
