// Stand-in for the account service, for tests: a local HTTPS server that keeps sessions and cloud
// projects in memory, records what it receives and can be told to answer with error cases.
//
//   node standin-server.mjs --cert cert.pem --key key.pem [--host 127.0.0.1] [--port 0]
//                           [--exit-with-stdin]   (end when standard input closes)
//
// When ready it prints one JSON line on stdout: {"port": N, "altPort": M}. The second port serves
// the same state, so tests can redirect to "another origin" that still reports what reached it.
//
// Admin endpoints (not part of the service):
//   POST /__admin/reset                clear sessions, projects, the request log and scripted answers
//   POST /__admin/respond              script the next answers: {method?, path, status, body? (raw
//                                      text), json? (value sent as JSON), headers?, times? (default 1,
//                                      0 = until reset)}; "method" and "path" select requests
//   POST /__admin/expire               {token?}: that token (or every token) now answers 401 expired
//   GET  /__admin/requests             {requests: [{method, path, headers, body, port}]}
//   POST /__admin/silence              {on}: while on, every service request is received, logged
//                                      and never answered (a proxy that accepts and waits); turning
//                                      it off (or a reset) closes the connections held so far
// Any method on /api/echo answers with the request as received: {method, path, headers, body}.
// OPTIONS preflights are answered with permissive CORS headers and are not logged.
import { readFileSync } from "node:fs";
import https from "node:https";
import { randomBytes } from "node:crypto";

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const tls = {
  cert: readFileSync(option("cert")),
  key: readFileSync(option("key")),
};
const host = option("host", "127.0.0.1");

let state;
// Answers held open while the service is silent; closed when the silence ends.
const held = new Set();
let silent = false;
function endSilence() {
  silent = false;
  for (const res of held) res.destroy();
  held.clear();
}
function reset() {
  endSilence();
  state = {
    usersByHardware: new Map(), // hardware_id → user
    sessions: new Map(), // token → { userId, expired }
    projects: [], // { id, ownerId, name, data, created_at, updated_at }
    log: [],
    scripted: [],
    clock: 0,
  };
}
reset();

// A logical clock keeps "most recently updated first" deterministic even within one millisecond.
function timestamp() {
  state.clock += 1;
  return new Date(Date.UTC(2026, 0, 1) + state.clock * 1000).toISOString();
}

function newId(prefix) {
  return `${prefix}_${randomBytes(8).toString("hex")}`;
}

function send(res, status, value, headers = {}) {
  const text = value === undefined ? "" : JSON.stringify(value);
  res.writeHead(status, {
    "Content-Type": "application/json; charset=utf-8",
    ...headers,
  });
  res.end(status === 204 || status === 304 ? undefined : text);
}

function parseJson(text) {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function authenticatedUser(req, res) {
  const header = req.headers["authorization"] ?? "";
  const token = header.startsWith("Bearer ") ? header.slice(7) : "";
  const session = state.sessions.get(token);
  if (!session) {
    send(res, 401, { error: "No autorizado" });
    return null;
  }
  if (session.expired) {
    send(res, 401, { error: "Sesión expirada", expired: true });
    return null;
  }
  return (
    [...state.usersByHardware.values()].find((u) => u.id === session.userId) ??
    null
  );
}

function takeScripted(method, path) {
  const i = state.scripted.findIndex(
    (s) => (!s.method || s.method.toUpperCase() === method) && s.path === path,
  );
  if (i < 0) return null;
  const entry = state.scripted[i];
  if (entry.times > 0 && --entry.remaining === 0) state.scripted.splice(i, 1);
  return entry;
}

function admin(req, res, path, bodyText) {
  const body = bodyText ? parseJson(bodyText) : { ok: true, value: {} };
  if (!body.ok) return send(res, 400, { error: "JSON inválido" });
  const args = body.value ?? {};
  if (req.method === "POST" && path === "/__admin/reset") {
    reset();
    return send(res, 200, { ok: true });
  }
  if (req.method === "POST" && path === "/__admin/respond") {
    if (typeof args.path !== "string" || !Number.isInteger(args.status)) {
      return send(res, 400, { error: "path y status son obligatorios" });
    }
    const times = Number.isInteger(args.times) ? args.times : 1;
    state.scripted.push({ ...args, times, remaining: times });
    return send(res, 200, { ok: true });
  }
  if (req.method === "POST" && path === "/__admin/expire") {
    for (const [token, session] of state.sessions) {
      if (args.token === undefined || args.token === token)
        session.expired = true;
    }
    return send(res, 200, { ok: true });
  }
  if (req.method === "POST" && path === "/__admin/silence") {
    if (args.on === true) silent = true;
    else endSilence();
    return send(res, 200, { ok: true, silent });
  }
  if (req.method === "GET" && path === "/__admin/requests") {
    return send(res, 200, { requests: state.log });
  }
  return send(res, 404, { error: "No encontrado" });
}

function service(req, res, path, bodyText) {
  const method = req.method;
  if (path === "/api/echo") {
    return send(res, 200, {
      method,
      path: req.url,
      headers: req.headers,
      body: bodyText,
    });
  }
  if (method === "POST" && path === "/api/auth/desktop-session") {
    const body = parseJson(bodyText);
    const hardwareId = body.ok ? body.value?.hardware_id : undefined;
    if (typeof hardwareId !== "string" || hardwareId === "") {
      return send(res, 400, { error: "Falta hardware_id" });
    }
    let user = state.usersByHardware.get(hardwareId);
    if (!user) {
      user = { id: newId("usr"), name: "Velumo Desktop", email: "" };
      state.usersByHardware.set(hardwareId, user);
    }
    const token = newId("tok");
    state.sessions.set(token, { userId: user.id, expired: false });
    return send(res, 200, { token, user });
  }
  if (method === "GET" && path === "/api/auth/me") {
    const user = authenticatedUser(req, res);
    return user && send(res, 200, { user });
  }
  if (path === "/api/projects" && method === "GET") {
    const user = authenticatedUser(req, res);
    if (!user) return;
    const projects = state.projects
      .filter((p) => p.ownerId === user.id)
      .sort((a, b) => (a.updated_at < b.updated_at ? 1 : -1))
      .map(({ id, name, created_at, updated_at }) => ({
        id,
        name,
        created_at,
        updated_at,
      }));
    return send(res, 200, { projects });
  }
  if (path === "/api/projects" && method === "POST") {
    const user = authenticatedUser(req, res);
    if (!user) return;
    const body = parseJson(bodyText);
    if (!body.ok) return send(res, 400, { error: "JSON inválido" });
    const { name, data } = body.value ?? {};
    if (typeof name !== "string" || name.trim() === "") {
      return send(res, 400, { error: "El nombre es obligatorio" });
    }
    if (data === null || typeof data !== "object" || Array.isArray(data)) {
      return send(res, 400, { error: "Faltan los datos del proyecto" });
    }
    const now = timestamp();
    const project = {
      id: newId("prj"),
      ownerId: user.id,
      name,
      data,
      created_at: now,
      updated_at: now,
    };
    state.projects.push(project);
    return send(res, 201, {
      project: { id: project.id, name, created_at: now, updated_at: now },
    });
  }
  const match = /^\/api\/projects\/([^/]+)$/.exec(path);
  if (match && method === "GET") {
    const user = authenticatedUser(req, res);
    if (!user) return;
    const project = state.projects.find(
      (p) => p.ownerId === user.id && p.id === decodeURIComponent(match[1]),
    );
    if (!project) return send(res, 404, { error: "Proyecto no encontrado" });
    const { ownerId, ...visible } = project;
    return send(res, 200, { project: visible });
  }
  return send(res, 404, { error: "No encontrado" });
}

// Browser tests may reach the stand-in directly from a page of another origin (the designer's last
// fall-back), so every answer allows that and preflight requests are answered without being logged.
const cors = {
  "Access-Control-Allow-Origin": "*",
  "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE",
  "Access-Control-Allow-Headers": "Content-Type, Accept, Authorization",
};

function handler(port) {
  return (req, res) => {
    for (const [name, value] of Object.entries(cors))
      res.setHeader(name, value);
    if (req.method === "OPTIONS") {
      res.writeHead(204);
      return res.end();
    }
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const bodyText = Buffer.concat(chunks).toString("utf8");
      const path = new URL(req.url, "https://standin.invalid").pathname;
      if (path.startsWith("/__admin/")) return admin(req, res, path, bodyText);

      state.log.push({
        method: req.method,
        path: req.url,
        headers: req.headers,
        body: bodyText,
        port: port(),
      });
      if (silent) {
        held.add(res);
        res.on("close", () => held.delete(res));
        return;
      }
      const scripted = takeScripted(req.method, path);
      if (scripted) {
        const headers = { ...(scripted.headers ?? {}) };
        let text = "";
        if (scripted.json !== undefined) {
          text = JSON.stringify(scripted.json);
          headers["Content-Type"] ??= "application/json";
        } else if (scripted.body !== undefined) {
          text = String(scripted.body);
          headers["Content-Type"] ??= "text/plain; charset=utf-8";
        }
        res.writeHead(scripted.status, headers);
        return res.end(
          scripted.status === 204 || scripted.status === 304 ? undefined : text,
        );
      }
      return service(req, res, path, bodyText);
    });
  };
}

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(
      Number(option("port", "0")) && server === main
        ? Number(option("port"))
        : 0,
      host,
      () => resolve(server.address().port),
    );
  });
}

const main = https.createServer(
  tls,
  handler(() => mainPort),
);
const alt = https.createServer(
  tls,
  handler(() => altPort),
);
const mainPort = await listen(main);
const altPort = await listen(alt);
process.stdout.write(JSON.stringify({ port: mainPort, altPort }) + "\n");

if (process.argv.includes("--exit-with-stdin")) {
  process.stdin.on("end", () => process.exit(0));
  process.stdin.on("error", () => process.exit(0));
  process.stdin.resume();
}
for (const signal of ["SIGTERM", "SIGINT"]) {
  process.on(signal, () => process.exit(0));
}
