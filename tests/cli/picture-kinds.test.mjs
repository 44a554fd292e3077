// Picture labels in the export command: the output engine reads and sizes every picture itself,
// PNG and JPEG as they came and other kinds (here an SVG and a BMP) through the system's picture
// loaders, so a picture the designer shows is never left out of a file made without a page.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { describe, test } from "node:test";

import { runProgram, scratchFolder, writeProject } from "./lib.mjs";

const svg =
  '<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40">' +
  '<rect width="80" height="40" fill="#c00"/></svg>';

/** A 3 × 2 BMP, 24 bits a pixel, rows bottom to top padded to four bytes. */
function bmp() {
  const rowBytes = 12;
  const data = Buffer.alloc(54 + rowBytes * 2);
  data.write("BM", 0, "latin1");
  data.writeUInt32LE(data.length, 2);
  data.writeUInt32LE(54, 10);
  data.writeUInt32LE(40, 14);
  data.writeInt32LE(3, 18);
  data.writeInt32LE(2, 22);
  data.writeUInt16LE(1, 26);
  data.writeUInt16LE(24, 28);
  data.writeUInt32LE(rowBytes * 2, 34);
  for (let i = 54; i < data.length; i++) data[i] = i % 3 === 0 ? 200 : 40;
  return data;
}

describe("velumo-desktop export: pictures of every kind", () => {
  const dir = scratchFolder("velumo-pictures-");
  const picture = (id, x, src) => ({
    id,
    type: "image",
    name: `Imagen ${id}`,
    x,
    y: 20,
    boxW: 4,
    boxH: 3,
    imgFit: "contain",
    imgSrc: src,
  });
  const project = writeProject(
    dir,
    {
      v: 2,
      name: "Imágenes",
      canvasW: 600,
      canvasH: 300,
      bgDataURL: null,
      ts: 0,
      labels: [
        picture(
          1,
          20,
          "data:image/svg+xml;base64," + Buffer.from(svg).toString("base64"),
        ),
        picture(2, 300, "data:image/bmp;base64," + bmp().toString("base64")),
      ],
    },
    "imagenes.vlmox",
  );

  test("an SVG and a BMP label are in the PDF at their own pixel sizes", async () => {
    const out = join(dir, "imagenes.pdf");
    const { status, stderr } = await runProgram([
      "export",
      project,
      "--out",
      out,
    ]);
    assert.equal(status, 0, stderr);
    const images = execFileSync("pdfimages", ["-list", out], {
      encoding: "utf8",
    })
      .split("\n")
      .slice(2)
      .filter(Boolean)
      .map((line) => line.trim().split(/\s+/).slice(3, 5).join("×"));
    assert.ok(images.includes("80×40"), images.join(", "));
    assert.ok(images.includes("3×2"), images.join(", "));
  });
});
