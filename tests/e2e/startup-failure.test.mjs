// The real program: what happens when it cannot start.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { test } from "node:test";

import { hostBinary, makeUserFolders } from "./lib/webdriver.mjs";

test("without a display it reports the failure and exits with 101", async () => {
  const folders = makeUserFolders();
  const env = { ...process.env, ...folders.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  try {
    const child = spawn(hostBinary(), [], { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const status = await new Promise((done) => child.on("exit", (code) => done(code)));
    assert.equal(status, 101);
    assert.match(stderr, /^error al ejecutar Velumo Desktop: \S.*\n$/);
    assert.equal(stdout, "");
  } finally {
    folders.remove();
  }
});
