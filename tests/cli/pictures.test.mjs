// Pictures in the export command's PDFs, read back with poppler's and qpdf's tools: a project's
// JPEG background is embedded once, as that very JPEG; a PNG background once and lossless; a
// picture two labels share leaves qpdf --check silent.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { raffleProject, runProgram, scratchFolder, writeProject } from "./lib.mjs";
import { readPng } from "../support/pictures.mjs";

const run = (tool, args) => execFileSync(tool, args, { encoding: "utf8", maxBuffer: 1 << 26 });

// pdfimages' table: one row per drawing of an image, {page, object, encoding}.
function imagesIn(pdf) {
  return run("pdfimages", ["-list", pdf])
    .split("\n")
    .slice(2)
    .filter(Boolean)
    .map((line) => {
      const f = line.trim().split(/\s+/);
      return { page: Number(f[0]), encoding: f[8], object: f[10] };
    });
}

// The first page's images taken out as they are stored ("-all": a JPEG stays its own bytes).
function storedImages(pdf, dir, name) {
  run("pdfimages", ["-all", "-f", "1", "-l", "1", pdf, join(dir, name)]);
  return readdirSync(dir)
    .filter((f) => f.startsWith(`${name}-`))
    .map((f) => join(dir, f));
}

const dataUrl = (type, bytes) => `data:${type};base64,${bytes.toString("base64")}`;

describe("pictures in the export command's PDFs", () => {
  const dir = scratchFolder("velumo-pictures-");
  let jpeg;
  let png;
  after(() => rmSync(dir, { recursive: true, force: true }));

  before(async () => {
    // Pictures made by the program itself: one sheet of the raffle as a JPEG and as a PNG.
    const project = writeProject(dir, raffleProject(1), "hoja.vlmox");
    for (const format of ["jpg", "png"]) {
      const out = join(dir, `hoja.${format}`);
      const { status, stderr } = await runProgram(["export", project, "--out", out, "--format", format]);
      assert.equal(status, 0, stderr);
    }
    jpeg = readFileSync(join(dir, "hoja.jpg"));
    png = readFileSync(join(dir, "hoja.png"));
  });

  test("a JPEG background is embedded once, as that JPEG, in a 50-page vector PDF", async () => {
    const project = writeProject(
      dir,
      { ...raffleProject(50), bgDataURL: dataUrl("image/jpeg", jpeg) },
      "foto.vlmox",
    );
    const out = join(dir, "foto.pdf");
    const { status, stderr } = await runProgram(["export", project, "--out", out]);
    assert.equal(status, 0, stderr);
    const images = imagesIn(out);
    assert.equal(images.length, 50, "drawn on every page");
    assert.deepEqual([...new Set(images.map((i) => `${i.object} ${i.encoding}`))], [
      `${images[0].object} jpeg`,
    ]);
    const [stored] = storedImages(out, dir, "foto");
    assert.ok(readFileSync(stored).equals(jpeg), "the background's own bytes");
    // The labels of fifty pages add little to the picture.
    assert.ok(statSync(out).size < jpeg.length + 512 * 1024, `${statSync(out).size} bytes`);
    assert.doesNotMatch(run("qpdf", ["--check", out]), /WARNING/);
  });

  test("a PNG background is embedded once and keeps every pixel", async () => {
    const project = writeProject(
      dir,
      { ...raffleProject(3), bgDataURL: dataUrl("image/png", png) },
      "plano.vlmox",
    );
    const out = join(dir, "plano.pdf");
    const { status, stderr } = await runProgram(["export", project, "--out", out]);
    assert.equal(status, 0, stderr);
    const images = imagesIn(out);
    assert.equal(images.length, 3);
    assert.equal(new Set(images.map((i) => i.object)).size, 1);
    assert.notEqual(images[0].encoding, "jpeg");
    run("pdfimages", ["-png", "-f", "1", "-l", "1", out, join(dir, "plano")]);
    const back = readPng(readFileSync(join(dir, "plano-000.png")));
    const original = readPng(png);
    assert.deepEqual([back.width, back.height], [original.width, original.height]);
    assert.ok(back.pixels.equals(original.pixels), "the same grey levels, pixel for pixel");
  });

  test("two labels sharing a picture leave qpdf --check silent", async () => {
    const picture = dataUrl("image/png", png);
    const base = raffleProject(2);
    const record = {
      ...base,
      labels: [
        ...base.labels,
        ...[1, 2].map((k) => ({
          id: 10 + k,
          type: "image",
          name: `Logo ${k}`,
          x: 40 + k * 200,
          y: 700,
          boxW: 4,
          boxH: 3,
          imgSrc: picture,
        })),
      ],
    };
    const out = join(dir, "logos.pdf");
    const { status, stderr } = await runProgram([
      "export",
      writeProject(dir, record, "logos.vlmox"),
      "--out",
      out,
    ]);
    assert.equal(status, 0, stderr);
    const images = imagesIn(out);
    assert.equal(images.length, 4, "two drawings on each of two pages");
    assert.equal(new Set(images.map((i) => i.object)).size, 1, "one picture in the file");
    const check = execFileSync("qpdf", ["--check", out], { encoding: "utf8", stdio: "pipe" });
    assert.match(check, /No syntax or stream encoding errors found/);
    assert.doesNotMatch(check, /WARNING/);
  });
});
