// The desktop session: when it asks the service, what it stores, and that it reloads at most once.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  desktopHardwareId,
  ensureDesktopSession,
  initDesktop,
  resetDesktopIdentity,
  type DesktopEnv,
} from "../../../src/desktop/session.ts";
import { session as heldSession } from "../../../src/account/state.ts";

const ID = "0123456789abcdef0123456789abcdef";

function memoryStore(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, String(v)),
    removeItem: (k: string) => void map.delete(k),
  };
}

interface Fixture {
  identity?: unknown;
  answer?: () => Response | Promise<Response>;
  local?: Record<string, string>;
  session?: Record<string, string>;
}

function environment(f: Fixture) {
  const requests: { target: string; options: RequestInit }[] = [];
  let reloads = 0;
  const local = memoryStore(f.local);
  const session = memoryStore(f.session);
  const env: DesktopEnv = {
    invoke: async (command) => {
      assert.equal(command, "get_hardware_id");
      // A fixture may answer what the host never does (no text): the session must cope.
      return (f.identity === undefined ? ID : f.identity) as string;
    },
    fetch: async (target, options) => {
      requests.push({ target, options });
      return f.answer ? f.answer() : new Response('{"token":"tok-1"}', { status: 200 });
    },
    local,
    session,
    reload: () => void reloads++,
  };
  return { env, requests, local: local.map, session: session.map, reloads: () => reloads };
}

const json = (status: number, body: string) => () => new Response(body, { status });

test("without a stored token it asks for a session, stores it and reloads once", async () => {
  resetDesktopIdentity();
  heldSession.reloadPending = false;
  const e = environment({});
  await initDesktop(e.env);
  assert.equal(desktopHardwareId, ID);
  assert.equal(e.requests.length, 1);
  assert.equal(e.requests[0].target, "https://cuentas.velumo.invalid/api/auth/desktop-session");
  assert.equal(e.requests[0].options.method, "POST");
  assert.deepEqual(e.requests[0].options.headers, { "Content-Type": "application/json" });
  assert.equal(e.requests[0].options.body, `{"hardware_id":"${ID}"}`);
  assert.equal(e.local.get("auth_token"), "tok-1");
  assert.equal(e.local.get("auth_user"), '{"name":"Velumo Desktop","email":""}');
  assert.equal(e.session.get("vl_session_ready"), "1");
  assert.equal(e.reloads(), 1);
  // The page keeps running a moment before the reload: its own saved-session check must hold off.
  assert.equal(heldSession.reloadPending, true);

  // The reloaded page of the same window finds the flag and asks nothing more.
  const again = environment({
    local: Object.fromEntries(e.local),
    session: { vl_session_ready: "1" },
  });
  await initDesktop(again.env);
  assert.equal(again.requests.length, 0);
  assert.equal(again.reloads(), 0);
});

test("a stored token sends nothing and marks the window as having a session", async () => {
  resetDesktopIdentity();
  heldSession.reloadPending = false;
  const e = environment({ local: { auth_token: "kept" } });
  await initDesktop(e.env);
  assert.equal(e.requests.length, 0);
  assert.equal(e.session.get("vl_session_ready"), "1");
  assert.equal(e.reloads(), 0);
  assert.equal(heldSession.reloadPending, false);
});

test("answers that give no usable token store nothing and do not reload", async () => {
  const cases: [string, Fixture["answer"]][] = [
    ["no token", json(200, '{"user":{"name":"X"}}')],
    ["empty token", json(200, '{"token":""}')],
    ["token not text", json(200, '{"token":42}')],
    ["null body", json(200, "null")],
    ["error status", json(500, '{"token":"t"}')],
    ["unauthorised", json(401, '{"error":"no"}')],
    ["not JSON", json(200, "OK")],
    [
      "request fails",
      () => {
        throw new TypeError("Failed to fetch");
      },
    ],
  ];
  for (const [name, answer] of cases) {
    resetDesktopIdentity();
    heldSession.reloadPending = false;
    const e = environment({ answer });
    await initDesktop(e.env);
    assert.equal(e.requests.length, 1, name);
    assert.deepEqual([...e.local.keys()], [], name);
    assert.equal(e.session.has("vl_session_ready"), false, name);
    assert.equal(e.reloads(), 0, name);
    assert.equal(heldSession.reloadPending, false, name);
  }
});

test("no machine identity means no request", async () => {
  for (const identity of ["", null, 7]) {
    resetDesktopIdentity();
    const e = environment({ identity });
    await initDesktop(e.env);
    assert.equal(desktopHardwareId, null);
    assert.equal(e.requests.length, 0);
  }
  // ensureDesktopSession alone, before any identity is known, does nothing either.
  resetDesktopIdentity();
  const e = environment({});
  await ensureDesktopSession(e.env);
  assert.equal(e.requests.length, 0);
});

test("a failing identity query is reported on the console only", async () => {
  resetDesktopIdentity();
  const e = environment({});
  e.env.invoke = async () => Promise.reject("sin identidad");
  const logged: unknown[][] = [];
  const original = console.error;
  console.error = (...args: unknown[]) => void logged.push(args);
  try {
    await initDesktop(e.env);
  } finally {
    console.error = original;
  }
  assert.deepEqual(logged, [["Desktop init error:", "sin identidad"]]);
  assert.equal(e.requests.length, 0);
});
