// The export command on a machine without a display: every format written whole, read back with
// tools nobody here wrote (pdfinfo, pdffonts, pdftoppm, unzip, zbarimg), the --data column on the
// sheets, and nothing left behind (no virtual display, no temporary file).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readdirSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";

import {
  displaylessEnv,
  raffleProject,
  runProgram,
  scratchFolder,
  writeProject,
} from "./lib.mjs";

const run = (tool, args, options = {}) =>
  execFileSync(tool, args, { maxBuffer: 1 << 28, ...options });

// What zbarimg reads in a picture file, sorted: ["CODE-128:00000002", "QR-Code:…"].
function symbolsIn(picture) {
  try {
    return run("zbarimg", ["-q", picture], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean)
      .sort();
  } catch (error) {
    if (error.status === 4) return []; // nothing found
    throw error;
  }
}

const expectedSymbols = (sheet) => [
  `CODE-128:${String(sheet).padStart(8, "0")}`,
  `QR-Code:https://velumo.example/t/${String(sheet).padStart(4, "0")}`,
];

function pdfPages(pdf) {
  return Number(
    /Pages:\s+(\d+)/.exec(run("pdfinfo", [pdf], { encoding: "utf8" }))[1],
  );
}

function pageSymbols(pdf, page, folder) {
  const base = join(folder, `page-${page}`);
  run("pdftoppm", [
    "-png",
    "-r",
    "200",
    "-f",
    page,
    "-l",
    page,
    "-singlefile",
    pdf,
    base,
  ]);
  return symbolsIn(`${base}.png`);
}

const leftovers = () =>
  readdirSync(tmpdir()).filter((name) => name.startsWith("velumo-display-"));

describe("velumo-desktop export without a display", () => {
  const dir = scratchFolder();
  const project = writeProject(dir, raffleProject(3));
  writeFileSync(
    join(dir, "nombres.csv"),
    "Nombre;Ciudad\nAna;Rosario\nBeto;Salta\nCeci;Paraná\n",
  );
  const data = ["--data", `Nombres=${join(dir, "nombres.csv")}:Ciudad`];

  test("runs with no DISPLAY at all", () => {
    assert.equal(
      process.env.DISPLAY,
      undefined,
      "the test runs without a display",
    );
  });

  test("vector PDF: one page per sheet, text stays text, fonts embedded, symbols read", async () => {
    const out = join(dir, "rifa.pdf");
    const before = leftovers();
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--out",
      out,
      ...data,
    ]);
    assert.equal(status, 0, stderr);
    assert.equal(stderr, "", "quiet when standard error is not a terminal");
    assert.equal(pdfPages(out), 3);
    const fonts = run("pdffonts", [out], { encoding: "utf8" })
      .split("\n")
      .slice(2)
      .filter(Boolean);
    assert.ok(fonts.length > 0);
    for (const font of fonts)
      assert.match(font, /\byes\s+yes\s+(yes|no)\s+\d+\s+\d+\s*$/, font);
    const text = run("pdftotext", ["-layout", out, "-"], { encoding: "utf8" });
    // The chosen column's values sheet after sheet, the header row left out.
    const pages = text.split("\f");
    for (const [i, city] of ["Rosario", "Salta", "Paraná"].entries()) {
      assert.ok(pages[i].includes(String(i + 1).padStart(4, "0")), pages[i]);
      assert.ok(pages[i].includes(city), pages[i]);
    }
    for (const sheet of [1, 2, 3])
      assert.deepEqual(pageSymbols(out, sheet, dir), expectedSymbols(sheet));
    assert.deepEqual(leftovers(), before, "the virtual display is gone");
  });

  test("starts no session bus where there is none", async () => {
    // GLib starts a missing session bus with dbus-launch, found on PATH: this one leaves a mark.
    const tools = join(dir, "tools");
    const mark = join(dir, "dbus-launch-ran");
    mkdirSync(tools, { recursive: true });
    const fake = join(tools, "dbus-launch");
    writeFileSync(fake, `#!/bin/sh\ntouch '${mark}'\nexit 1\n`);
    chmodSync(fake, 0o755);
    const out = join(dir, "sin-bus.pdf");
    const { status, stderr } = await runProgram(
      ["export", project, "--out", out, "--to", "1"],
      { env: displaylessEnv({ PATH: `${tools}:${process.env.PATH}` }) },
    );
    assert.equal(status, 0, stderr);
    assert.equal(pdfPages(out), 1);
    assert.equal(existsSync(mark), false, "dbus-launch was started");
  });

  test("raster PDF at 300 DPI: sheets 2 and 3 read back", async () => {
    const out = join(dir, "rifa-300.pdf");
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--out",
      out,
      "--format",
      "pdf",
      "--from",
      "2",
      "--to",
      "3",
    ]);
    assert.equal(status, 0, stderr);
    assert.equal(pdfPages(out), 2);
    assert.deepEqual(pageSymbols(out, 1, dir), expectedSymbols(2));
    assert.deepEqual(pageSymbols(out, 2, dir), expectedSymbols(3));
  });

  test("PNG of several sheets: a ZIP of one image per sheet, named as the dialog names them", async () => {
    const out = join(dir, "hojas.zip");
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--out",
      out,
      "--format",
      "png",
    ]);
    assert.equal(status, 0, stderr);
    const entries = run("unzip", ["-Z1", out], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean);
    assert.deepEqual(
      entries.filter((e) => !e.endsWith("/")),
      ["Rifa/Rifa_0001.png", "Rifa/Rifa_0002.png", "Rifa/Rifa_0003.png"],
    );
    for (const sheet of [1, 2, 3]) {
      const picture = join(dir, `hoja-${sheet}.png`);
      writeFileSync(
        picture,
        run("unzip", ["-p", out, `Rifa/Rifa_000${sheet}.png`]),
      );
      assert.deepEqual(symbolsIn(picture), expectedSymbols(sheet));
    }
  });

  test("JPG of one sheet at 400 DPI: one image file", async () => {
    const out = join(dir, "hoja.jpg");
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--out",
      out,
      "--format",
      "jpg",
      "--dpi",
      "400",
      "--from",
      "3",
      "--to",
      "3",
    ]);
    assert.equal(status, 0, stderr);
    const kind = run("file", ["-b", out], { encoding: "utf8" });
    assert.match(kind, /^JPEG image data/);
    assert.ok(kind.includes("3308x4679"), kind); // A4 at 400 DPI
    assert.deepEqual(symbolsIn(out), expectedSymbols(3));
    assert.deepEqual(
      readdirSync(dir).filter(
        (name) => name.includes("hoja.jpg") && name !== "hoja.jpg",
      ),
      [],
      "no temporary file beside the target",
    );
  });
});
