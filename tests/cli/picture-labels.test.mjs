// The export command with image labels: the picture is on the sheet, and a picture that cannot be
// decoded stops the export with a message that names its label, leaving no file.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { describe, test } from "node:test";

import { runProgram, scratchFolder, writeProject } from "./lib.mjs";

const uiRequire = createRequire(new URL("../../ui/package.json", import.meta.url));
const { PNG } = uiRequire("pngjs");

/** A PNG of 40 × 20 pixels, left half red, right half green. */
function twoColourPng() {
  const png = new PNG({ width: 40, height: 20 });
  for (let i = 0; i < 40 * 20; i++) {
    png.data.set(i % 40 < 20 ? [200, 30, 30, 255] : [30, 160, 60, 255], i * 4);
  }
  return PNG.sync.write(png);
}

// A 4 × 2 cm box at (100, 100) page px on an A4 page, stretched to the picture.
const imageLabel = (imgSrc) => ({
  id: 1,
  type: "image",
  name: "Logo del cliente",
  x: 100,
  y: 100,
  boxW: 4,
  boxH: 2,
  imgSrc,
  imgFit: "fill",
});

const design = (imgSrc) => ({
  v: 2,
  name: "Logo",
  canvasW: 794,
  canvasH: 1123,
  bgDataURL: null,
  ts: 0,
  labels: [imageLabel(imgSrc)],
});

describe("image labels through the export command", () => {
  const dir = scratchFolder();

  test("the picture is drawn in its box", async () => {
    const src = "data:image/png;base64," + twoColourPng().toString("base64");
    const project = writeProject(dir, design(src), "logo.vlmox");
    const out = join(dir, "logo.png");
    const result = await runProgram(["export", project, "--out", out, "--format", "png"]);
    assert.equal(result.status, 0, result.stderr);
    const sheet = PNG.sync.read(readFileSync(out));
    const scale = sheet.width / 794;
    const box = { w: (4 * 794) / 21, h: (2 * 794) / 21 };
    const rgb = (x, y) => {
      const i = (Math.round(y * scale) * sheet.width + Math.round(x * scale)) * 4;
      return Array.from(sheet.data.subarray(i, i + 3));
    };
    assert.deepEqual(rgb(100 + box.w * 0.25, 100 + box.h / 2), [200, 30, 30]);
    assert.deepEqual(rgb(100 + box.w * 0.75, 100 + box.h / 2), [30, 160, 60]);
    assert.deepEqual(rgb(100 + box.w + 20, 100 + box.h / 2), [255, 255, 255]);
  });

  test("a picture that cannot be decoded stops the export, naming its label", async () => {
    // A PNG signature and nothing after it.
    const project = writeProject(dir, design("data:image/png;base64,iVBORw0KGgoAAAAA"), "roto.vlmox");
    const out = join(dir, "roto.pdf");
    const { status, stderr } = await runProgram(["export", project, "--out", out]);
    assert.equal(status, 1, stderr);
    assert.equal(
      stderr.trim(),
      "Error al exportar: la imagen de la etiqueta «Logo del cliente» no se puede leer (el " +
        "archivo está dañado o incompleto). Cargala de nuevo o borrá la etiqueta",
    );
    assert.equal(existsSync(out), false);
  });
});
