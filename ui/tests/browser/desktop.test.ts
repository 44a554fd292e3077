// Inside the host: service requests travel through the relay, and a desktop session is obtained once.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App, type CommandHandler } from "./harness.ts";

after(shutdown);

const BASE = "https://cuentas.velumo.invalid";
const HARDWARE_ID = "0123456789abcdef0123456789abcdef";

type Relay = (args: Record<string, unknown>) => unknown;

function host(relay: Relay): Record<string, CommandHandler> {
  return { get_hardware_id: () => HARDWARE_ID, api_request: relay };
}

const relayed = (app: App, path?: string) =>
  app.calls.filter((c) => c.command === "api_request" && (!path || c.args.path === path));
const identityCalls = (app: App) => app.calls.filter((c) => c.command === "get_hardware_id");

/** Waits until `ready()` holds. */
async function until(ready: () => boolean | Promise<boolean>, what: string): Promise<void> {
  // Generous: a loaded CI machine may take seconds to start a page.
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
}

/** Fetches from inside the page; resolves with the status and text, or with the failure's text. */
function pageFetch(app: App, target: string, init?: RequestInit) {
  return app.page.evaluate(
    async ([t, i]) => {
      try {
        const r = await fetch(t as string, i as RequestInit | undefined);
        return { status: r.status, text: await r.text() };
      } catch (error) {
        return { failed: String(error) };
      }
    },
    [target, init ?? null] as const,
  );
}

// A stored token without a user record: neither the desktop session nor the saved-session check
// sends anything, so only the requests of a test reach the relay.
const QUIET_STORE = { auth_token: "stored-token" };

test("service requests reach the relay with the path after the base URL; other requests do not", async () => {
  const app = await openApp({
    host: host((args) => ({ status: 200, body: { echo: args.path } })),
    storage: QUIET_STORE,
  });
  try {
    await until(() => identityCalls(app).length === 1, "the identity query");
    const full = await pageFetch(app, BASE + "/api/projects", {
      method: "post",
      body: '{"name":"A"}',
      headers: { Authorization: "Bearer tk", "X-Extra": "1" },
    });
    assert.deepEqual(full, { status: 200, text: '{"echo":"/api/projects"}' });
    const bare = await pageFetch(app, "/api/auth/me");
    assert.deepEqual(bare, { status: 200, text: '{"echo":"/api/auth/me"}' });
    assert.deepEqual(
      relayed(app).map((c) => c.args),
      [
        { method: "POST", path: "/api/projects", body: '{"name":"A"}', token: "tk" },
        { method: "GET", path: "/api/auth/me", body: null, token: null },
      ],
    );

    const template = await pageFetch(app, "/templates/factura.svg");
    assert.equal((template as { status: number }).status, 200);
    assert.match((template as { text: string }).text, /<svg/);
    assert.equal(relayed(app).length, 2);
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});

test("a failing relay is tried twice, then the request goes through the web view's own network", async () => {
  const failures: [string, Relay][] = [
    [
      "network error",
      () => {
        throw "Error de red: Could not resolve host: cuentas.velumo.invalid";
      },
    ],
    ["204 answer", () => ({ status: 204, body: "" })],
  ];
  for (const [name, relay] of failures) {
    const app = await openApp({
      host: host(relay),
      storage: QUIET_STORE,
      routes: { [BASE]: () => ({ status: 200, body: '{"direct":true}' }) },
    });
    try {
      await until(() => identityCalls(app).length === 1, "the identity query");
      const answer = await pageFetch(app, BASE + "/api/projects");
      assert.deepEqual(answer, { status: 200, text: '{"direct":true}' }, name);
      assert.equal(relayed(app, "/api/projects").length, 2, name);
    } finally {
      await app.close();
    }
  }
});

test("the early layer alone, before the desktop bridge program, relays service requests", async () => {
  const app = await openApp({
    host: host((args) =>
      args.path === "/api/fails"
        ? Promise.reject("Error de red: Connection refused")
        : { status: 200, body: { ok: true } },
    ),
    // The desktop bridge program never arrives: only the main document's own layer is in place.
    routes: {
      "http://app.velumo.test/desktop.js": () => ({ status: 404, body: "" }),
      [BASE]: () => ({ status: 200, body: '{"direct":true}' }),
    },
  });
  try {
    assert.equal(await app.page.evaluate(() => typeof (window as any).initDesktop), "undefined");
    assert.deepEqual(await pageFetch(app, BASE + "/api/projects"), {
      status: 200,
      text: '{"ok":true}',
    });
    assert.deepEqual(await pageFetch(app, BASE + "/api/fails"), {
      status: 200,
      text: '{"direct":true}',
    });
    assert.equal(relayed(app, "/api/fails").length, 1);
    assert.deepEqual(identityCalls(app), []);
  } finally {
    await app.close();
  }
});

test("a stored session token makes the desktop session send nothing", async () => {
  const app = await openApp({
    host: host(() => ({ status: 200, body: { token: "new" } })),
    storage: QUIET_STORE,
  });
  try {
    await until(
      () => app.page.evaluate(() => sessionStorage.getItem("vl_session_ready") === "1"),
      "the session flag",
    );
    assert.equal(identityCalls(app).length, 1);
    assert.deepEqual(relayed(app), []);
    assert.equal(await app.page.evaluate(() => (window as any).desktopHardwareId), HARDWARE_ID);
    assert.equal(await app.page.evaluate(() => localStorage.getItem("auth_token")), "stored-token");
  } finally {
    await app.close();
  }
});

test("a new desktop session is stored and the window reloads exactly once, then confirms it", async () => {
  const app = await openApp({
    host: host((args) => {
      if (args.path === "/api/auth/desktop-session") {
        return { status: 200, body: { token: "tok-desk", user: { name: "Ignorado" } } };
      }
      if (args.path === "/api/auth/me" && args.token === "tok-desk") {
        return { status: 200, body: { user: { name: "Velumo Desktop", email: "" } } };
      }
      return { status: 404, body: { error: "No encontrado" } };
    }),
  });
  try {
    await app.page.waitForFunction(() =>
      document.getElementById("user-badge")?.classList.contains("show"),
    );
    await until(() => identityCalls(app).length === 2, "the second page load");
    const sessions = relayed(app, "/api/auth/desktop-session");
    assert.equal(sessions.length, 1);
    assert.deepEqual(sessions[0].args, {
      method: "POST",
      path: "/api/auth/desktop-session",
      body: `{"hardware_id":"${HARDWARE_ID}"}`,
      token: null,
    });
    assert.deepEqual(
      await app.page.evaluate(() => [
        localStorage.getItem("auth_token"),
        localStorage.getItem("auth_user"),
        sessionStorage.getItem("vl_session_ready"),
        document.getElementById("user-name-badge")?.textContent,
      ]),
      ["tok-desk", '{"name":"Velumo Desktop","email":""}', "1", "Velumo"],
    );
    // Starting the program again finds the stored session and asks for no new one.
    await app.page.evaluate(() => sessionStorage.removeItem("vl_session_ready"));
    await app.page.reload();
    await until(() => identityCalls(app).length === 3, "the third page load");
    await app.page.waitForFunction(() => sessionStorage.getItem("vl_session_ready") === "1");
    assert.equal(relayed(app, "/api/auth/desktop-session").length, 1);
  } finally {
    await app.close();
  }
});

test("answers without a usable token store nothing and do not reload", async () => {
  const answers: [string, Relay][] = [
    ["no token", () => ({ status: 200, body: { user: { name: "X" } } })],
    ["empty token", () => ({ status: 200, body: { token: "" } })],
    ["error status", () => ({ status: 500, body: { token: "t", error: "Falla" } })],
  ];
  for (const [name, relay] of answers) {
    const app = await openApp({ host: host(relay) });
    try {
      await until(() => relayed(app, "/api/auth/desktop-session").length === 1, name);
      // Give a wrongly taken session time to be stored and reload.
      await app.page.waitForTimeout(150);
      assert.equal(identityCalls(app).length, 1, name);
      assert.deepEqual(
        await app.page.evaluate(() => [
          localStorage.getItem("auth_token"),
          localStorage.getItem("auth_user"),
          sessionStorage.getItem("vl_session_ready"),
        ]),
        [null, null, null],
        name,
      );
    } finally {
      await app.close();
    }
  }
});

test("the sign-in overlay stays hidden whatever tries to show it", async () => {
  const app = await openApp({
    host: host(() => ({ status: 500, body: {} })),
    storage: QUIET_STORE,
  });
  try {
    await until(() => identityCalls(app).length === 1, "the desktop bridge");
    const display = await app.page.evaluate(() => {
      const overlay = document.getElementById("auth-overlay")!;
      overlay.hidden = false;
      overlay.classList.add("show", "open");
      overlay.style.display = "flex";
      return getComputedStyle(overlay).display;
    });
    assert.equal(display, "none");
  } finally {
    await app.close();
  }
});

test("without a host bridge nothing is routed and no desktop session is sought", async () => {
  const app = await openApp({
    noHost: true,
    routes: { [BASE]: () => ({ status: 200, body: "{}" }) },
  });
  try {
    const answer = await pageFetch(app, BASE + "/api/projects");
    assert.deepEqual(answer, { status: 200, text: "{}" });
    assert.equal(await app.page.evaluate(() => typeof (window as any).initDesktop), "undefined");
  } finally {
    await app.close();
  }
});
