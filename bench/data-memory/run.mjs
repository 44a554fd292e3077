// The export command's peak memory while it reads a data file: a generated CSV of 48 MB, just under
// the import's limit, and a tiny one whose peak is the command's own baseline. Each run fills a
// variable-text label from one column with --data and writes one sheet, so the figure is the
// reading of the file and not the run. Prints one RESULT line per file:
//
//   RESULT bench=data-memory file_mb=48 peak_mb=… above_base_mb=… ratio=… engine=jsc
//
// peak_mb is the process's maximum resident size (from /usr/bin/time); above_base_mb is that less
// the tiny file's peak; ratio is peak_mb over the file's size. Figures only, nothing asserted.
import { spawn, execFileSync } from "node:child_process";
import {
  closeSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const HOST_BIN = process.env.VELUMO_HOST_BIN;
if (!HOST_BIN) throw new Error("VELUMO_HOST_BIN names the program to measure");
const BIG_MB = Number(process.env.BENCH_DATA_MB ?? 48);
const MB = 1024 * 1024;

/** A CSV of about `bytes` bytes: a header and rows of a code, a name with accents and a number. */
function writeCsv(path, bytes) {
  const fd = openSync(path, "w");
  try {
    writeSync(fd, "Código;Nombre;Cantidad\n");
    let written = 0;
    let row = 0;
    while (written < bytes) {
      const lines = [];
      for (let i = 0; i < 10_000 && written < bytes; i++) {
        row++;
        const line = `${String(row).padStart(7, "0")};Artículo número ${row};${row % 97}\n`;
        written += Buffer.byteLength(line);
        lines.push(line);
      }
      writeSync(fd, lines.join(""));
    }
  } finally {
    closeSync(fd);
  }
}

const project = {
  v: 2,
  name: "Memoria",
  canvasW: 794,
  canvasH: 1123,
  bgDataURL: null,
  ts: 0,
  labels: [
    {
      id: 1,
      type: "text",
      name: "Nombres",
      x: 40,
      y: 40,
      fontSize: 24,
      varData: "",
      fontFamily: "DejaVu Sans",
      color: "#000000",
    },
  ],
};

/** Runs the export command under /usr/bin/time; its maximum resident size in MB. */
function peakOf(dir, csv) {
  const report = join(dir, "time.txt");
  return new Promise((resolve, reject) => {
    const env = { ...process.env };
    for (const name of ["DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"]) {
      delete env[name];
    }
    const args = [
      "-v",
      "-o",
      report,
      HOST_BIN,
      "export",
      join(dir, "memoria.vlmox"),
      "--out",
      join(dir, "salida.pdf"),
      "--to",
      "1",
      "--data",
      `Nombres=${csv}:Nombre`,
    ];
    const child = spawn("/usr/bin/time", args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    child.on("error", reject);
    child.on("close", (status) => {
      if (status !== 0) {
        reject(new Error(`the export command ended with ${status}: ${stderr.trim()}`));
        return;
      }
      const text = readFileSync(report, "utf8");
      const kb = Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(text)?.[1]);
      resolve(kb / 1024);
    });
  });
}

const dir = mkdtempSync(join(tmpdir(), "velumo-bench-data-"));
try {
  writeFileSync(join(dir, "memoria.vlmox"), JSON.stringify(project));
  const files = [
    { name: "chico.csv", bytes: 4 * 1024 },
    { name: "grande.csv", bytes: BIG_MB * MB - 64 * 1024 },
  ];
  console.log(execFileSync("uptime", { encoding: "utf8" }).trim());
  let base = null;
  for (const file of files) {
    const path = join(dir, file.name);
    writeCsv(path, file.bytes);
    const size = statSync(path).size / MB;
    const peak = await peakOf(dir, path);
    base ??= peak;
    const fileMb = size < 1 ? size.toFixed(3) : size.toFixed(0);
    console.log(
      `RESULT bench=data-memory file_mb=${fileMb} peak_mb=${peak.toFixed(0)} ` +
        `above_base_mb=${(peak - base).toFixed(0)} ratio=${(peak / size).toFixed(1)} engine=jsc`,
    );
    rmSync(path);
  }
  console.log(execFileSync("uptime", { encoding: "utf8" }).trim());
} finally {
  rmSync(dir, { recursive: true, force: true });
}
