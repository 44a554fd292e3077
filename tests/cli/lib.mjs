// Runs `velumo-desktop export …` as a script would: no display, no desktop session, no terminal.
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const HOST_BIN = process.env.VELUMO_HOST_BIN;
if (!HOST_BIN) throw new Error("VELUMO_HOST_BIN names the program under test");

export const PX_PER_MM = 3.7795275591;

/** The environment of a scheduled job on a machine without a screen. */
export function displaylessEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  for (const name of [
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XAUTHORITY",
    "DBUS_SESSION_BUS_ADDRESS",
  ]) {
    delete env[name];
  }
  return env;
}

/** Runs the program with `args`; resolves with its status and what it wrote to stdout/stderr. */
export function runProgram(
  args,
  { env = displaylessEnv(), timeoutMs = 180_000 } = {},
) {
  return new Promise((resolve, reject) => {
    const child = spawn(HOST_BIN, args, {
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("error", reject);
    child.on("close", (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr });
    });
  });
}

export function scratchFolder(prefix = "velumo-cli-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

const series = (last, digits) => ({ from: 1, to: last, increment: 1, digits });

/**
 * A design of the kind a print shop runs: a number, a Code 128 and a QR of it, and a variable-text
 * label that --data fills. Large symbols, so that every format reads back at 300 DPI.
 */
export function raffleProject(last = 3, name = "Rifa") {
  return {
    v: 2,
    name,
    canvasW: 794,
    canvasH: 1123,
    bgDataURL: null,
    ts: 0,
    labels: [
      {
        id: 1,
        type: "num",
        name: "Número",
        x: 40,
        y: 40,
        fontSize: 28,
        fontBold: true,
        color: "#000000",
        fontFamily: "DejaVu Sans",
        ...series(last, 4),
      },
      {
        id: 2,
        type: "barcode",
        name: "Código",
        x: 40,
        y: 120,
        bcType: "CODE128",
        bcMode: "serie",
        bcWidth: 3,
        bcHeight: 80,
        ...series(last, 8),
      },
      {
        id: 3,
        type: "qr",
        name: "QR",
        x: 460,
        y: 100,
        qrSize: 160,
        varData: "https://velumo.example/t/{N}",
        ...series(last, 4),
      },
      {
        id: 4,
        type: "text",
        name: "Nombres",
        x: 40,
        y: 320,
        fontSize: 24,
        varData: "",
        fontFamily: "DejaVu Sans",
        color: "#000000",
      },
    ],
  };
}

export function writeProject(folder, record, fileName = "rifa.vlmox") {
  const path = join(folder, fileName);
  writeFileSync(
    path,
    typeof record === "string" ? record : JSON.stringify(record),
  );
  return path;
}
