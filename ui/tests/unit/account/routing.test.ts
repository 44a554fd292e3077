// The routing layers: which requests they take, what they hand the relay, and how they fall back.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  bearerToken,
  createRoutingLayer,
  isEarlyServiceAddress,
  isLateServiceAddress,
  relayArgs,
  relayResponse,
  staysOnService,
  type FetchFn,
  type InvokeFn,
} from "../../../src/desktop/routing.ts";
import type { RelayAnswer } from "../../../src/bridge/commands.ts";

const BASE = "https://cuentas.velumo.invalid";

test("each layer takes the addresses its rule names and no others", () => {
  const cases: [string, boolean, boolean][] = [
    // address, early takes, late takes
    [BASE + "/api/projects", true, true],
    [BASE + "/auth/refresh", true, true],
    ["/api/auth/me", true, true],
    ["/auth/x", true, true],
    [BASE + "/other", true, false],
    ["http://cuentas.velumo.invalid/api/x", true, false],
    ["https://mirror.test/?via=cuentas.velumo.invalid", true, false],
    ["/templates/factura.svg", false, false],
    ["main.css", false, false],
    ["api/projects", false, false],
    ["https://elsewhere.test/api/projects", false, false],
  ];
  for (const [address, early, late] of cases) {
    assert.equal(isEarlyServiceAddress(address, BASE), early, `early: ${address}`);
    assert.equal(isLateServiceAddress(address, BASE), late, `late: ${address}`);
  }
});

test("a base URL that is not a URL does not make the early layer take every address", () => {
  assert.equal(isEarlyServiceAddress("/templates/factura.svg", "not a url"), false);
  assert.equal(isEarlyServiceAddress("/api/projects", "not a url"), true);
});

test("relay arguments: path after the base URL, upper-case method, body as text, bearer token", () => {
  const cases: [string, RequestInit | undefined, object][] = [
    [
      BASE + "/api/projects",
      undefined,
      { method: "GET", path: "/api/projects", body: null, token: null },
    ],
    [
      "/api/auth/me",
      { method: "get", headers: { Authorization: "Bearer abc" } },
      { method: "GET", path: "/api/auth/me", body: null, token: "abc" },
    ],
    [
      BASE + "/api/projects",
      { method: "post", body: '{"name":"A"}', headers: { authorization: "Bearer t 2" } },
      { method: "POST", path: "/api/projects", body: '{"name":"A"}', token: "t 2" },
    ],
    [
      BASE + "/api/projects",
      { method: "PUT", body: { a: 1 } as unknown as BodyInit },
      { method: "PUT", path: "/api/projects", body: '{"a":1}', token: null },
    ],
    [BASE + "/api/x", { body: "" }, { method: "GET", path: "/api/x", body: null, token: null }],
    [
      "/api/projects?from=" + BASE,
      undefined,
      { method: "GET", path: "/api/projects?from=" + BASE, body: null, token: null },
    ],
    [
      BASE + "/api/x",
      { headers: { Authorization: "Basic xyz" } },
      { method: "GET", path: "/api/x", body: null, token: null },
    ],
    [
      BASE + "/api/x",
      { headers: { Authorization: "Bearer " } },
      { method: "GET", path: "/api/x", body: null, token: "" },
    ],
  ];
  for (const [address, options, expected] of cases) {
    assert.deepEqual(relayArgs(address, options, BASE), expected, address);
  }
});

test("the token is also read from a Headers object, whatever the header's letter case", () => {
  assert.equal(bearerToken(new Headers({ AUTHORIZATION: "Bearer h1" })), "h1");
  assert.equal(bearerToken([["authorization", "Bearer h2"]]), "h2");
  assert.equal(bearerToken({ "Content-Type": "application/json" }), null);
});

test("only paths that stay on the service's origin may be relayed", () => {
  const cases: [string, boolean][] = [
    ["/api/projects", true],
    ["/api/projects/7?x=1", true],
    ["@other.host/api/projects", false],
    ["//other.host/api/projects", false],
    [".other.host/api", false],
    ["api/projects", false],
    ["", false],
  ];
  for (const [path, ok] of cases) assert.equal(staysOnService(path, BASE), ok, path);
});

test("a relay reply becomes a JSON response; a 204 cannot", async () => {
  const ok = relayResponse({ status: 401, body: { error: "No", expired: true } });
  assert.equal(ok.status, 401);
  assert.equal(ok.headers.get("Content-Type"), "application/json");
  assert.deepEqual(await ok.json(), { error: "No", expired: true });
  assert.equal(await relayResponse({ status: 200, body: "OK" }).text(), '"OK"');
  assert.throws(() => relayResponse({ status: 204, body: "" }));
  assert.throws(() => relayResponse(null));
});

/** A stack of layers as the page builds it: late over early over the web view's own fetch. */
function stack(relay: (args: Record<string, unknown>) => unknown) {
  const direct: string[] = [];
  const relayed: Record<string, unknown>[] = [];
  const native: FetchFn = async (target) => {
    direct.push(String(target));
    return new Response("direct", { status: 200 });
  };
  const invoke: InvokeFn = async (command, args) => {
    assert.equal(command, "api_request");
    relayed.push(args);
    return relay(args) as RelayAnswer;
  };
  const early = createRoutingLayer({
    kind: "early",
    baseUrl: BASE,
    next: native,
    invoke: () => invoke,
  });
  const late = createRoutingLayer({
    kind: "late",
    baseUrl: BASE,
    next: early,
    invoke: () => invoke,
  });
  return { fetch: late, direct, relayed };
}

test("a relayed answer reaches the caller without touching the network", async () => {
  const s = stack(() => ({ status: 200, body: { projects: [] } }));
  const response = await s.fetch(BASE + "/api/projects", {
    headers: { Authorization: "Bearer tk", "X-Other": "dropped" },
  });
  assert.deepEqual(await response.json(), { projects: [] });
  assert.deepEqual(s.relayed, [{ method: "GET", path: "/api/projects", body: null, token: "tk" }]);
  assert.deepEqual(s.direct, []);
});

test("a failing relay is tried once by each layer, then the request goes out directly", async () => {
  const failures: [string, (args: Record<string, unknown>) => unknown][] = [
    [
      "network error",
      () => {
        throw "Error de red: Could not resolve host";
      },
    ],
    ["204 answer", () => ({ status: 204, body: "" })],
    ["no reply", () => null],
  ];
  for (const [name, relay] of failures) {
    const s = stack(relay);
    const response = await s.fetch(BASE + "/api/projects", { method: "POST", body: "{}" });
    assert.equal(await response.text(), "direct", name);
    assert.equal(s.relayed.length, 2, name);
    assert.deepEqual(s.direct, [BASE + "/api/projects"], name);
  }
});

test("requests that are not the service's, and every request without a host, go out directly", async () => {
  const s = stack(() => ({ status: 200, body: {} }));
  await s.fetch("/templates/factura.svg");
  assert.deepEqual(s.relayed, []);
  assert.deepEqual(s.direct, ["/templates/factura.svg"]);

  const direct: string[] = [];
  const noHost = createRoutingLayer({
    kind: "early",
    baseUrl: BASE,
    next: async (t) => (direct.push(String(t)), new Response("")),
    invoke: () => undefined,
  });
  await noHost(BASE + "/api/projects");
  assert.deepEqual(direct, [BASE + "/api/projects"]);
});

test("an address that would leave the service's origin is never handed to the relay", async () => {
  const s = stack(() => ({ status: 200, body: {} }));
  await s.fetch(BASE + "@other.host/api/projects", { headers: { Authorization: "Bearer tk" } });
  assert.deepEqual(s.relayed, []);
  assert.equal(s.direct.length, 1);
});
