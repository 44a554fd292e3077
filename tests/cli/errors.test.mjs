// The export command's failures, as a script sees them: a status of its own for each kind, one
// Spanish line on standard error, and never a file at --out.
import assert from "node:assert/strict";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readdirSync,
  truncateSync,
  writeFileSync,
} from "node:fs";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { before, describe, test } from "node:test";

import {
  HOST_BIN,
  displaylessEnv,
  raffleProject,
  runProgram,
  scratchFolder,
  writeProject,
} from "./lib.mjs";

const HELP = " (velumo-desktop --help muestra el uso)";
const ENOENT = "el archivo o la carpeta no existe (No such file or directory, os error 2)";

describe("velumo-desktop export: failures", () => {
  const dir = scratchFolder();
  const project = writeProject(dir, raffleProject(3));
  const out = join(dir, "salida.pdf");
  before(() => {
    writeProject(dir, '{"v":2,"labels":[', "roto.vlmox");
    writeProject(dir, '{"v":2,"name":"Vacío","labels":[]}', "vacio.vlmox");
    writeFileSync(join(dir, "nombres.csv"), "Nombre\nAna\nBeto\n");
    writeFileSync(join(dir, "falso.xlsx"), "Nombre\nAna\n");
    // Past the import's 50 MB without taking the room: a file of holes reads as NUL bytes, so only
    // a refusal by its size names the limit.
    writeFileSync(join(dir, "enorme.csv"), "Nombre\nAna\n");
    truncateSync(join(dir, "enorme.csv"), 60 * 1024 * 1024);
    writeFileSync(join(dir, "nulos.csv"), "Nombre\nAna\u0000\nBeto\n");
    // The start of a PNG picture, renamed: binary garbage must not become label lines.
    writeFileSync(
      join(dir, "foto.csv"),
      Buffer.from("89504e470d0a1a0a0000000d4948445200000001000000010806000000", "hex"),
    );
  });

  const cases = [
    {
      what: "bad arguments",
      args: ["export", project, "--out", out, "--format", "tiff"],
      status: 2,
      message: "Formato desconocido 'tiff': vector-pdf, pdf, png o jpg" + HELP,
    },
    {
      what: "a missing project",
      args: ["export", join(dir, "nada.vlmox"), "--out", out],
      status: 3,
      message: `No se pudo leer el proyecto '${join(dir, "nada.vlmox")}': ${ENOENT}`,
    },
    {
      what: "a malformed project",
      args: ["export", join(dir, "roto.vlmox"), "--out", out],
      status: 4,
      message: new RegExp(`^El proyecto '${join(dir, "roto.vlmox")}' no es válido: .+$`),
    },
    {
      what: "a project without labels, which the dialog does not export either",
      args: ["export", join(dir, "vacio.vlmox"), "--out", out],
      status: 1,
      message: "No hay etiquetas en el proyecto para exportar.",
    },
    {
      what: "an unknown label in --data",
      args: ["export", project, "--out", out, "--data", `Apellidos=${join(dir, "nombres.csv")}`],
      status: 5,
      message:
        "No hay ninguna etiqueta «Apellidos» en el proyecto (se busca por nombre o por número)",
    },
    {
      what: "a data file that is not there",
      args: ["export", project, "--out", out, "--data", `Nombres=${join(dir, "nada.csv")}`],
      status: 6,
      message: `No se pudo leer el archivo de datos '${join(dir, "nada.csv")}': ${ENOENT}`,
    },
    {
      what: "a data file that is no workbook",
      args: ["export", project, "--out", out, "--data", `4=${join(dir, "falso.xlsx")}`],
      status: 6,
      message: `No se pudo leer el archivo de datos '${join(dir, "falso.xlsx")}': Error al leer Excel: el archivo no es un libro XLSX ni XLS`,
    },
    {
      what: "a data file past the import's size limit, refused by its size",
      args: ["export", project, "--out", out, "--data", `Nombres=${join(dir, "enorme.csv")}`],
      status: 6,
      message: `No se pudo leer el archivo de datos '${join(dir, "enorme.csv")}': el archivo pesa 60 MB y lo más que se importa es 50 MB`,
    },
    ...["nulos.csv", "foto.csv"].map((file) => ({
      what: `a data file that is no text (${file})`,
      args: ["export", project, "--out", out, "--data", `Nombres=${join(dir, file)}`],
      status: 6,
      message: `No se pudo leer el archivo de datos '${join(dir, file)}': Error al leer CSV: no es un archivo de texto`,
    })),
    {
      what: "an output folder that does not exist",
      args: ["export", project, "--out", join(dir, "no", "salida.pdf")],
      status: 7,
      message: `No se pudo escribir '${join(dir, "no", "salida.pdf")}': ${ENOENT}`,
    },
    {
      what: "a range outside the run",
      args: ["export", project, "--out", out, "--from", "10", "--to", "5"],
      status: 8,
      message:
        "No se puede exportar de la hoja 10 a la 5: la primera hoja es posterior a la última.",
    },
    {
      // The last sheet the dialog proposes is the numbering's last, 3: the message names it.
      what: "a first sheet past the default last one, which the message names",
      args: ["export", project, "--out", out, "--from", "51"],
      status: 8,
      message:
        "No se puede exportar de la hoja 51 a la 3: la primera hoja es posterior a la última (sin --to, la última es la que propone el diálogo de exportación: 3).",
    },
    {
      what: "more sheets than the format takes",
      args: ["export", project, "--out", out, "--format", "png", "--to", "501"],
      status: 8,
      message:
        "No se puede exportar de la hoja 1 a la 501: son 501 hojas y un archivo de este formato admite como máximo 500.",
    },
  ];

  for (const c of cases) {
    test(`${c.what}: status ${c.status}, one line, no file`, async () => {
      const { status, stderr, stdout } = await runProgram(c.args);
      assert.equal(status, c.status, stderr);
      const lines = stderr.split("\n").filter((l) => l !== "");
      assert.equal(lines.length, 1, stderr);
      if (c.message instanceof RegExp) assert.match(lines[0], c.message);
      else assert.equal(lines[0], c.message);
      assert.equal(stdout, "");
      assert.deepEqual(
        readdirSync(dir).filter((name) => name.startsWith("salida") || name.startsWith(".salida")),
        [],
      );
    });
  }

  test("a folder it may not write into is refused before the run, with the output status", async (t) => {
    if (process.getuid?.() === 0) {
      t.skip("root writes into any folder");
      return;
    }
    const locked = join(dir, "bloqueada");
    mkdirSync(locked);
    chmodSync(locked, 0o500);
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--out",
      join(locked, "o.pdf"),
    ]);
    assert.equal(status, 7, stderr);
    assert.match(stderr, /^No se pudo escribir '.*o\.pdf': Permission denied/);
    assert.equal(existsSync(join(locked, "o.pdf")), false);
  });

  test("Ctrl+C during a long run ends it with its status and leaves no file, hidden or not", async () => {
    const long = writeProject(dir, raffleProject(20000), "larga.vlmox");
    const target = join(dir, "larga.pdf");
    const child = spawn(HOST_BIN, ["export", long, "--out", target], {
      env: displaylessEnv(),
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    // Once the engine has begun the file: its hidden name is there, or it has none at all.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    child.kill("SIGINT");
    const status = await new Promise((resolve) => child.on("close", resolve));
    assert.equal(status, 130, stderr);
    assert.equal(stderr.trim(), "Exportación interrumpida: no se escribió ningún archivo");
    assert.deepEqual(
      readdirSync(dir).filter((name) => name.includes("larga.pdf")),
      [],
    );
  });

  test("--help prints the usage on standard output and ends with 0", async () => {
    const { status, stdout, stderr } = await runProgram(["export", "--help"]);
    assert.equal(status, 0, stderr);
    assert.match(stdout, /velumo-desktop export PROYECTO\.vlmox --out ARCHIVO/);
    for (const option of ["--format", "--dpi", "--from", "--to", "--no-background", "--data"]) {
      assert.ok(stdout.includes(option), option);
    }
  });
});
