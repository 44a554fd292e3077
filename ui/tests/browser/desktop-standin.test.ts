// The desktop session end to end against the stand-in account service, through a relay that does
// what the host's does: its own base URL in front of the path, a bearer header, a JSON reply.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { openApp, shutdown, type CommandHandler } from "./harness.ts";

// Same depth from the source folder and from the runner's build folder: the repository's root.
const SUPPORT = fileURLToPath(new URL("../../../tests/support/", import.meta.url));
const HARDWARE_ID = "fedcba9876543210fedcba9876543210";

let server: ChildProcess | undefined;
let certDir = "";
let port = 0;
let ca: Buffer;

before(async () => {
  certDir = mkdtempSync(join(tmpdir(), "velumo-standin-"));
  const made = spawnSync("sh", [join(SUPPORT, "make-cert.sh"), certDir], { encoding: "utf8" });
  assert.equal(made.status, 0, made.stderr);
  ca = readFileSync(join(certDir, "ca.pem"));
  server = spawn(
    process.execPath,
    [
      join(SUPPORT, "standin-server.mjs"),
      ...["--cert", join(certDir, "cert.pem"), "--key", join(certDir, "key.pem")],
      "--exit-with-stdin",
    ],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  const firstLine = await new Promise<string>((resolve, reject) => {
    const lines = createInterface({ input: server!.stdout! });
    lines.once("line", resolve);
    server!.once("exit", (code) => reject(new Error(`stand-in exited with ${code}`)));
  });
  port = JSON.parse(firstLine).port;
});

after(async () => {
  server?.stdin?.end();
  server?.kill();
  rmSync(certDir, { recursive: true, force: true });
  await shutdown();
});

/** One relayed request, with the stand-in's origin as the base URL. */
function relay(args: Record<string, unknown>): Promise<unknown> {
  const headers: Record<string, string> = {
    "Content-Type": "application/json",
    Accept: "application/json",
  };
  if (typeof args.token === "string") headers.Authorization = "Bearer " + args.token;
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: "127.0.0.1",
        port,
        path: String(args.path),
        method: String(args.method),
        headers,
        ca,
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c: Buffer) => chunks.push(c));
        res.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          let body: unknown = text;
          try {
            body = JSON.parse(text);
          } catch {
            // A body that is not JSON comes back as its text.
          }
          resolve({ status: res.statusCode, body });
        });
      },
    );
    req.on("error", (error) => reject("Error de red: " + error.message));
    if (typeof args.body === "string") req.write(args.body);
    req.end();
  });
}

async function admin(method: string, path: string, body?: unknown): Promise<any> {
  const reply = (await relay({
    method,
    path,
    body: body === undefined ? null : JSON.stringify(body),
  })) as { body: unknown };
  return reply.body;
}

test("a first start obtains a desktop session, reloads once and confirms it with the service", async () => {
  await admin("POST", "/__admin/reset");
  const host: Record<string, CommandHandler> = {
    get_hardware_id: () => HARDWARE_ID,
    api_request: relay,
  };
  const app = await openApp({ host });
  try {
    await app.page.waitForSelector("#user-badge.show");
    assert.equal(await app.page.textContent("#user-name-badge"), "Velumo");
    const received = (await admin("GET", "/__admin/requests")).requests as {
      method: string;
      path: string;
      body: string;
      headers: Record<string, string>;
    }[];
    const sessions = received.filter((r) => r.path === "/api/auth/desktop-session");
    assert.equal(sessions.length, 1);
    assert.equal(sessions[0].body, `{"hardware_id":"${HARDWARE_ID}"}`);
    assert.equal(sessions[0].headers.authorization, undefined);
    const token = await app.page.evaluate(() => localStorage.getItem("auth_token"));
    const me = received.filter((r) => r.path === "/api/auth/me");
    assert.equal(me.length, 1);
    assert.equal(me[0].headers.authorization, "Bearer " + token);
    // One identity query per page load: the first start and the one reload.
    assert.equal(app.calls.filter((c) => c.command === "get_hardware_id").length, 2);

    // The service later refuses the token as expired: the next request signs out.
    await admin("POST", "/__admin/expire", {});
    const message = await app.page.evaluate(() =>
      (window as any).apiRequest("GET", "/api/projects").catch((e: Error) => e.message),
    );
    assert.equal(message, "Sesión expirada. Iniciá sesión nuevamente.");
    assert.equal(await app.page.evaluate(() => localStorage.getItem("auth_token")), null);
    assert.equal(await app.page.locator("#user-badge.show").count(), 0);
  } finally {
    await app.close();
  }
});

test("a saved-session check that comes after the first start stored its session leaves it to the reload", async () => {
  await admin("POST", "/__admin/reset");
  // A busy machine can run the start-up check late: here the first load holds it until the desktop
  // session has been stored, and runs it while the reload is on its way.
  const lateCheckOnFirstLoad = () => {
    if (sessionStorage.getItem("__late_check") === "1") return;
    sessionStorage.setItem("__late_check", "1");
    const held: (() => void)[] = [];
    const setTimer = window.setTimeout;
    (window as any).setTimeout = (fn: unknown, ms?: number, ...rest: unknown[]) => {
      if (!ms && typeof fn === "function" && localStorage.getItem("auth_token") === null) {
        held.push(() => fn(...rest));
        return 0;
      }
      return setTimer(fn as TimerHandler, ms, ...rest);
    };
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      setItem.call(this, key, value);
      if (key === "auth_token") queueMicrotask(() => held.splice(0).forEach((run) => run()));
    };
  };
  const app = await openApp({
    host: { get_hardware_id: () => HARDWARE_ID, api_request: relay },
    initScripts: [lateCheckOnFirstLoad],
  });
  try {
    await app.page.waitForSelector("#user-badge.show");
    const received = (await admin("GET", "/__admin/requests")).requests as {
      path: string;
      headers: Record<string, string>;
    }[];
    const token = await app.page.evaluate(() => localStorage.getItem("auth_token"));
    assert.notEqual(token, null);
    // Only the reloaded page asks, with the new token: the leaving page neither asked nor signed out.
    assert.deepEqual(
      received.filter((r) => r.path === "/api/auth/me").map((r) => r.headers.authorization ?? null),
      ["Bearer " + token],
    );
  } finally {
    await app.close();
  }
});
