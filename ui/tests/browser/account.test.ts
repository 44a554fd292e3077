// The saved-session check, the user badge and menu, and sign-out, with a scripted account service.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App, type CommandHandler } from "./harness.ts";

after(shutdown);

const HARDWARE_ID = "0123456789abcdef0123456789abcdef";
// A tiny picture as a data URL, so that showing an avatar reaches nothing outside.
const AVATAR =
  "data:image/svg+xml," +
  encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>');

type Service = Record<string, (args: Record<string, unknown>) => unknown>;

/** A host whose relay answers from `service`, keyed by "METHOD /path". */
function host(service: Service): Record<string, CommandHandler> {
  return {
    get_hardware_id: () => HARDWARE_ID,
    api_request: (args) => {
      const answer = service[`${args.method} ${args.path}`];
      return answer ? answer(args) : { status: 404, body: { error: "No encontrado" } };
    },
  };
}

const relayed = (app: App, path: string) =>
  app.calls.filter((c) => c.command === "api_request" && c.args.path === path);

async function until(ready: () => boolean | Promise<boolean>, what: string): Promise<void> {
  // Generous: a loaded CI machine may take seconds to start a page.
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
}

function badge(app: App) {
  return app.page.evaluate(() => {
    const img = document.querySelector("#user-avatar img") as HTMLImageElement | null;
    const initial = document.getElementById("user-initial")!;
    return {
      shown: document.getElementById("user-badge")!.classList.contains("show"),
      name: document.getElementById("user-name-badge")!.textContent,
      menuName: document.getElementById("um-username")!.textContent,
      initial: initial.hidden ? null : initial.textContent,
      picture: img ? img.getAttribute("src") : null,
    };
  });
}

const session = (name: string, extra: Record<string, unknown> = {}) => ({
  auth_token: "tok-1",
  auth_user: JSON.stringify({ name, ...extra }),
});

test("a token without a user record runs no check and shows no badge", async () => {
  const app = await openApp({
    host: host({ "GET /api/auth/me": () => ({ status: 200, body: { user: { name: "X" } } }) }),
    storage: { auth_token: "tok-1" },
  });
  try {
    await app.page.waitForFunction(() => sessionStorage.getItem("vl_session_ready") === "1");
    await app.page.waitForTimeout(100);
    assert.deepEqual(
      app.calls.filter((c) => c.command === "api_request"),
      [],
    );
    assert.equal((await badge(app)).shown, false);
  } finally {
    await app.close();
  }
});

test("a confirmed session shows the first name and the avatar picture or the initial", async () => {
  const users: [Record<string, unknown>, object][] = [
    [
      { name: "ana maría pérez", email: "ana@example.com" },
      { name: "ana", menuName: "ana maría pérez", initial: "A", picture: null },
    ],
    [
      { name: "Bruno", avatar: AVATAR },
      { name: "Bruno", menuName: "Bruno", initial: null, picture: AVATAR },
    ],
  ];
  for (const [user, expected] of users) {
    const app = await openApp({
      host: host({ "GET /api/auth/me": () => ({ status: 200, body: { user } }) }),
      storage: session("antes"),
    });
    try {
      await app.page.waitForFunction(() =>
        document.getElementById("user-badge")!.classList.contains("show"),
      );
      assert.deepEqual(await badge(app), { shown: true, ...expected });
      assert.deepEqual(
        await app.page.evaluate(() => [(window as any).authToken, (window as any).currentUser]),
        ["tok-1", user],
      );
      assert.deepEqual(relayed(app, "/api/auth/me")[0].args, {
        method: "GET",
        path: "/api/auth/me",
        body: null,
        token: "tok-1",
      });
      assert.equal(
        await app.page.evaluate(() => localStorage.getItem("auth_user")),
        JSON.stringify(user),
      );
      assert.deepEqual(app.outsideRequests, []);
    } finally {
      await app.close();
    }
  }
});

test("a refused saved session is forgotten quietly; requests still carry the token read at start", async () => {
  const failures: [string, Service["x"]][] = [
    ["401 without expired", () => ({ status: 401, body: { error: "No autorizado" } })],
    ["server error", () => ({ status: 500, body: { error: "Falla" } })],
    ["answer without user", () => ({ status: 200, body: { ok: true } })],
    [
      "service unreachable",
      () => {
        throw "Error de red: Could not resolve host";
      },
    ],
  ];
  for (const [name, me] of failures) {
    const app = await openApp({
      host: host({
        "GET /api/auth/me": me,
        "GET /api/projects": () => ({ status: 200, body: { projects: [] } }),
      }),
      storage: session("Ana"),
    });
    try {
      await until(
        () => app.page.evaluate(() => localStorage.getItem("auth_token") === null),
        `keys removed (${name})`,
      );
      assert.equal(await app.page.evaluate(() => localStorage.getItem("auth_user")), null, name);
      assert.equal((await badge(app)).shown, false, name);
      assert.deepEqual(await app.alerts(), [], name);
      await app.page.evaluate(() => (window as any).apiRequest("GET", "/api/projects"));
      assert.equal(relayed(app, "/api/projects")[0].args.token, "tok-1", name);
    } finally {
      await app.close();
    }
  }
});

test("apiRequest: error texts, and an expired session signs out and clears the design", async () => {
  let meStatus = 200;
  const app = await openApp({
    host: host({
      "GET /api/auth/me": () =>
        meStatus === 200
          ? { status: 200, body: { user: { name: "Ana" } } }
          : { status: 401, body: { error: "Sesión expirada", expired: true } },
      "GET /api/projects": () => ({ status: 401, body: { error: "Token inválido" } }),
      "DELETE /api/projects": () => ({ status: 401, body: {} }),
      "PUT /api/projects": () => ({ status: 200, body: "OK" }),
    }),
    storage: session("Ana"),
  });
  try {
    await app.page.waitForFunction(() =>
      document.getElementById("user-badge")!.classList.contains("show"),
    );
    const call = (method: string, path: string) =>
      app.page.evaluate(
        ([m, p]) =>
          (window as any).apiRequest(m, p).then(
            (v: unknown) => ({ value: v }),
            (e: Error) => ({ message: e.message }),
          ),
        [method, path],
      );
    assert.deepEqual(await call("GET", "/api/projects"), { message: "Token inválido" });
    assert.deepEqual(await call("DELETE", "/api/projects"), { message: "Error 401" });
    // The relay hands a text body back as a JSON string, which parses.
    assert.deepEqual(await call("PUT", "/api/projects"), { value: "OK" });
    assert.equal((await badge(app)).shown, true, "a 401 without expired keeps the session");

    await app.page.evaluate(() => {
      (window as any).addLabel("num");
      (window as any).addLabel("text");
      document.getElementById("user-badge")!.click();
    });
    const before = await app.page.evaluate(() => [
      (window as any).labels.length,
      document.querySelectorAll("[id^=lbl-]").length,
      document.getElementById("empty-state")!.hidden,
    ]);
    assert.deepEqual(before, [2, 2, true]);
    meStatus = 401;
    assert.deepEqual(await call("GET", "/api/auth/me"), {
      message: "Sesión expirada. Iniciá sesión nuevamente.",
    });
    assert.deepEqual(
      await app.page.evaluate(() => ({
        badge: document.getElementById("user-badge")!.classList.contains("show"),
        menuOpen: document.getElementById("user-menu")!.classList.contains("open"),
        labels: (window as any).labels.length,
        labelElements: document.querySelectorAll("[id^=lbl-]").length,
        emptyState: document.getElementById("empty-state")!.hidden,
        token: localStorage.getItem("auth_token"),
        user: localStorage.getItem("auth_user"),
      })),
      {
        badge: false,
        menuOpen: false,
        labels: 0,
        labelElements: 0,
        emptyState: false,
        token: null,
        user: null,
      },
    );
    // Later requests carry no token.
    await call("GET", "/api/projects");
    assert.equal(relayed(app, "/api/projects").at(-1)!.args.token, null);
  } finally {
    await app.close();
  }
});

test("the user menu opens from the badge and closes on a click anywhere else", async () => {
  const app = await openApp({
    host: host({ "GET /api/auth/me": () => ({ status: 200, body: { user: { name: "Ana" } } }) }),
    storage: session("Ana"),
  });
  const isOpen = () =>
    app.page.evaluate(() => document.getElementById("user-menu")!.classList.contains("open"));
  try {
    await app.page.waitForSelector("#user-badge.show");
    assert.deepEqual(
      await app.page.$$eval("#user-menu > *", (els) =>
        els.map((e) => e.textContent || e.className),
      ),
      ["Ana", "um-sep", "📋 Mis proyectos", "💾 Guardar proyecto", "um-sep", "🚪 Cerrar sesión"],
    );
    await app.page.click("#user-badge");
    assert.equal(await isOpen(), true);
    const box = await app.page.locator("#user-menu").boundingBox();
    assert.deepEqual([box!.y, 1280 - (box!.x + box!.width)], [44, 12]);
    assert.ok(box!.width >= 180);
    await app.page.click("#um-username");
    assert.equal(await isOpen(), true, "a click inside the menu keeps it open");
    await app.page.click("#user-badge");
    assert.equal(await isOpen(), false, "the badge toggles it closed");
    await app.page.click("#user-badge");
    await app.page.mouse.click(600, 500);
    assert.equal(await isOpen(), false, "a click outside closes it");

    // Choosing an entry does its work and closes the menu.
    await app.page.evaluate(() => {
      (window as any).openProjectsModal = () => ((window as any).__projectsOpened = true);
    });
    await app.page.click("#user-badge");
    await app.page.click("text=📋 Mis proyectos");
    assert.equal(await app.page.evaluate(() => (window as any).__projectsOpened), true);
    assert.equal(await isOpen(), false);

    await app.page.click("#user-badge");
    await app.page.click("text=🚪 Cerrar sesión");
    assert.equal(await isOpen(), false);
    assert.equal((await badge(app)).shown, false);
    assert.equal(await app.page.evaluate(() => localStorage.getItem("auth_token")), null);
  } finally {
    await app.close();
  }
});
