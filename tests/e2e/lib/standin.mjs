// The local stand-in of the account service that the test build of the program talks to, over
// TLS with a certificate authority made for the run.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const SUPPORT = fileURLToPath(new URL("../../support/", import.meta.url));

/** The program built to trust the stand-in: the binary to start sessions of. */
export const STANDIN_HOST_BIN = process.env.VELUMO_STANDIN_HOST_BIN;

// Starts the stand-in on the port the test build was made for; resolves once it listens.
// `admin(method, path, body)` sends one request to its own admin endpoints; `stop()` ends it.
export async function startStandin() {
  const port = Number(process.env.VELUMO_STANDIN_PORT);
  const tls = process.env.VELUMO_STANDIN_TLS_DIR;
  assert.ok(
    STANDIN_HOST_BIN && port && tls,
    "the stand-in build, its port and its certificate folder",
  );
  // The test build trusts the certificate authority made here, at the place it was built to read.
  execFileSync("sh", [join(SUPPORT, "make-cert.sh"), tls]);
  const ca = readFileSync(join(tls, "ca.pem"));
  const server = spawn(
    process.execPath,
    [
      join(SUPPORT, "standin-server.mjs"),
      ...["--cert", join(tls, "cert.pem"), "--key", join(tls, "key.pem")],
      ...["--port", String(port), "--exit-with-stdin"],
    ],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  await new Promise((done, fail) => {
    createInterface({ input: server.stdout }).once("line", done);
    server.once("exit", (code) =>
      fail(new Error(`the stand-in ended with ${code}`)),
    );
  });
  const admin = (method, path, body) =>
    new Promise((done, fail) => {
      const req = request(
        { host: "127.0.0.1", port, method, path, ca },
        (res) => {
          let text = "";
          res.setEncoding("utf8");
          res.on("data", (chunk) => (text += chunk));
          res.on("end", () => done(text ? JSON.parse(text) : null));
        },
      );
      req.on("error", fail);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  // Resolves once the stand-in has ended, so that the next test can listen on the same port.
  const stop = async () => {
    if (server.exitCode !== null || server.signalCode !== null) return;
    const ended = new Promise((done) => server.once("exit", done));
    server.stdin.end();
    server.kill();
    await ended;
  };
  return { admin, stop };
}
