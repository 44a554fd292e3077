// A small WebDriver client that drives the real program through WebKitWebDriver.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { waitUntil } from "./xdisplay.mjs";

export const hostBinary = () => {
  const binary = process.env.VELUMO_HOST_BIN;
  if (!binary) throw new Error("VELUMO_HOST_BIN must name the velumo-desktop executable");
  return resolve(binary);
};

const freePort = () =>
  new Promise((done, fail) => {
    const server = createServer();
    server.unref();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });

const COMMAND_TIMEOUT_MS = 60000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A fresh per-user data folder for each run, so that stored keys never leak between tests.
export const makeUserFolders = () => {
  const root = mkdtempSync(join(tmpdir(), "velumo-e2e-"));
  return {
    root,
    env: {
      XDG_DATA_HOME: join(root, "data"),
      XDG_CACHE_HOME: join(root, "cache"),
      XDG_CONFIG_HOME: join(root, "config"),
    },
    // Web processes of a program that has ended may still write their caches for a moment, so the
    // folder is removed again until it goes, for ten seconds at most: a folder left behind in the
    // temporary directory is harmless, a test that waits for it for good is not.
    remove: async () => {
      for (let attempt = 1; ; attempt++) {
        try {
          rmSync(root, { recursive: true, force: true });
          return;
        } catch (error) {
          if (attempt === 50) {
            console.error(`# ${root} was left behind: ${error.message}`);
            return;
          }
          await sleep(200);
        }
      }
    },
  };
};

export class Session {
  constructor(base, id, driver, folders) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.folders = folders;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      // A program that stopped answering fails the test with the command it hung on.
      signal: AbortSignal.timeout(COMMAND_TIMEOUT_MS),
    }).catch((error) => {
      if (error.name !== "TimeoutError") throw error;
      throw new Error(`${method} ${path}: no answer within ${COMMAND_TIMEOUT_MS} ms (${body?.script ?? ""})`);
    });
    const answer = await response.json();
    if (!response.ok) {
      const error = new Error(
        `${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`,
      );
      error.webdriver = answer.value;
      throw error;
    }
    return answer.value;
  }

  // Runs a function body in the page; `arguments` holds args as in the WebDriver standard.
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  // Runs an async function body; it finishes by calling arguments[arguments.length - 1](value).
  executeAsync(script, args = []) {
    return this.command("POST", "/execute/async", { script, args });
  }

  // Evaluates an async expression (a Promise) and returns what it settles with, or
  // {rejected: <reason>} when it rejects — so a rejection's exact value can be checked.
  settle(expression, args = []) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${expression}))
         .then((value) => done({ value: value === undefined ? null : value }),
               (reason) => done({ rejected: reason, type: typeof reason }));`,
      args,
    );
  }

  title() {
    return this.command("GET", "/title");
  }
  url() {
    return this.command("GET", "/url");
  }
  navigate(url) {
    return this.command("POST", "/url", { url });
  }
  windowRect() {
    return this.command("GET", "/window/rect");
  }
  windowHandle() {
    return this.command("GET", "/window");
  }
  windowHandles() {
    return this.command("GET", "/window/handles");
  }
  switchToWindow(handle) {
    return this.command("POST", "/window", { handle });
  }
  setTimeouts(timeouts) {
    return this.command("POST", "/timeouts", timeouts);
  }

  // Polls `probe` until it returns a truthy value or `timeoutMs` passes.
  waitFor(probe, { timeoutMs = 15000, intervalMs = 100, what = "condition" } = {}) {
    return waitUntil(probe, { timeoutMs, intervalMs, what });
  }

  // Waits until the main document has been read and its load has finished.
  waitForDocument() {
    return this.waitFor(() => this.execute("return document.readyState === 'complete';"), {
      what: "the document to load",
    });
  }

  // Waits until the designer has started in the loaded document.
  async waitForDesigner({ timeoutMs = 60000 } = {}) {
    await this.waitForDocument();
    await this.waitFor(
      () => this.execute("return document.documentElement.dataset.ready === '1';"),
      { timeoutMs, what: "the designer to start" },
    );
  }

  // Ends the session and the program; the data folders go too unless `keepFolders` (a later
  // session may start on them again).
  async quit({ keepFolders = false } = {}) {
    const programs = this.driver.children();
    try {
      // A program that has already closed its own window may never answer the end of its session.
      await fetch(`${this.base}/session/${this.id}`, {
        method: "DELETE",
        signal: AbortSignal.timeout(20000),
      }).catch((error) => console.error(`# the session's end was not answered: ${error.message}`));
    } finally {
      await this.driver.stop();
      await endProcesses(programs);
      if (!keepFolders) await this.folders.remove();
    }
  }
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// The processes WebKitWebDriver started: the program under test and its web processes.
const descendantsOf = (pid) => {
  let children = [];
  try {
    children = readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8")
      .split(/\s+/)
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
  return children.flatMap((child) => [child, ...descendantsOf(child)]);
};

// Gives the program a moment to end after its session, then ends it by its own id.
async function endProcesses(pids, graceMs = 5000) {
  const end = Date.now() + graceMs;
  while (pids.some(alive) && Date.now() < end) await sleep(50);
  for (const pid of pids.filter(alive)) process.kill(pid, "SIGKILL");
}

// Starts WebKitWebDriver, which starts the program (`binary`, by default the one under test) with
// --automation in a fresh data folder.
export async function startSession({
  env = {},
  folders = makeUserFolders(),
  binary = hostBinary(),
} = {}) {
  const port = await freePort();
  const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    // Settings the program's dialogs remember stay in memory, away from the user's own.
    env: { ...process.env, GSETTINGS_BACKEND: "memory", ...folders.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const exited = new Promise((done) => child.once("exit", done));
  const driver = {
    output: () => output,
    children: () => descendantsOf(child.pid),
    // The program itself: the process WebKitWebDriver started.
    program: () =>
      readFileSync(`/proc/${child.pid}/task/${child.pid}/children`, "utf8")
        .split(/\s+/)
        .filter(Boolean)
        .map(Number)[0],
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await Promise.race([exited, sleep(5000)]);
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
    },
  };
  const base = `http://127.0.0.1:${port}`;
  const started = Date.now();
  for (;;) {
    try {
      const status = await (await fetch(`${base}/status`)).json();
      if (status.value?.ready) break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || Date.now() - started > 15000) {
      await driver.stop();
      folders.remove();
      throw new Error(`WebKitWebDriver did not start:\n${output}`);
    }
    await sleep(50);
  }
  const response = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: resolve(binary), args: ["--automation"] },
        },
      },
    }),
  });
  const answer = await response.json();
  if (!response.ok) {
    await driver.stop();
    folders.remove();
    throw new Error(`no session: ${JSON.stringify(answer)}\n${output}`);
  }
  return new Session(base, answer.value.sessionId, driver, folders);
}

// Native windows (message boxes, print dialogs) that WebDriver does not know about.
export { topLevelWindows } from "./xdisplay.mjs";
