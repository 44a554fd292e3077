// The export command with QR codes whose text goes beyond ASCII: every format's symbol reads back
// with zbarimg as the text itself ("Peña-ñandú-001"), not as another character set's guess.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { describe, test } from "node:test";

import { raffleProject, runProgram, scratchFolder, writeProject } from "./lib.mjs";

const run = (tool, args) => execFileSync(tool, args, { encoding: "utf8", maxBuffer: 1 << 26 });

/** The QR texts zbarimg reads in a picture, in UTF-8. */
const qrTexts = (picture) =>
  run("zbarimg", ["-q", "--nodbus", "-Sdisable", "-Sqrcode.enable", picture])
    .split("\n")
    .filter(Boolean)
    .map((line) => line.replace(/^QR-Code:/, ""));

describe("QR codes of texts beyond ASCII", () => {
  const dir = scratchFolder();
  const record = raffleProject(2, "Peña");
  const qr = record.labels.find((lb) => lb.type === "qr");
  qr.varData = "Peña-ñandú-{N}";
  qr.digits = 3;
  const project = writeProject(dir, record, "peña.vlmox");

  test("read back as the text itself, sheet after sheet", async () => {
    const pdf = join(dir, "peña.pdf");
    const result = await runProgram(["export", project, "--out", pdf, "--format", "vector-pdf"]);
    assert.equal(result.status, 0, result.stderr);
    for (const page of [1, 2]) {
      const base = join(dir, `pagina-${page}`);
      run("pdftoppm", ["-png", "-r", "200", "-f", String(page), "-l", String(page), "-singlefile", pdf, base]);
      assert.deepEqual(qrTexts(`${base}.png`), [`Peña-ñandú-00${page}`], `page ${page}`);
    }
  });
});
