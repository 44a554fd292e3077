// QR texts beyond ASCII carry the UTF-8 ECI header and read back right with zbarimg; ASCII texts are
// encoded exactly as before.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import QRCode from "qrcode";
import { PNG } from "pngjs";
import { qrModules, type QrModules } from "../../../src/output/qr-modules.ts";

/** The symbol as a PNG of 6-pixel modules inside a 4-module white margin. */
function symbolPng({ size, data }: QrModules): Buffer {
  const scale = 6;
  const side = (size + 8) * scale;
  const png = new PNG({ width: side, height: side });
  png.data.fill(255);
  for (let r = 0; r < size; r++) {
    for (let c = 0; c < size; c++) {
      if (!data[r * size + c]) continue;
      for (let y = 0; y < scale; y++) {
        for (let x = 0; x < scale; x++) {
          const i = (((r + 4) * scale + y) * side + (c + 4) * scale + x) * 4;
          png.data[i] = png.data[i + 1] = png.data[i + 2] = 0;
        }
      }
    }
  }
  return PNG.sync.write(png);
}

/** What zbarimg reads in the symbol, as UTF-8 text. */
function zbarRead(symbol: QrModules): string {
  const folder = mkdtempSync(join(tmpdir(), "velumo-qr-"));
  try {
    const file = join(folder, "qr.png");
    writeFileSync(file, symbolPng(symbol));
    return execFileSync("zbarimg", ["-q", "--nodbus", "--raw", file], { encoding: "utf8" }).replace(
      /\n$/,
      "",
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

test("texts with characters beyond ASCII read back exactly with zbarimg", () => {
  for (const text of ["Peña-ñandú-001", "Ñ", "Größe 3 · 5 €", "日本-42"]) {
    assert.equal(zbarRead(qrModules(text)), text, text);
  }
});

test("an ASCII text gives the same symbol as the encoder alone, and reads back", () => {
  for (const text of ["RIFA-0001", "https://velumo.example/t/0042", "12345678", " "]) {
    const plain = QRCode.create(text, { errorCorrectionLevel: "M" }).modules;
    const symbol = qrModules(text);
    assert.equal(symbol.size, plain.size, text);
    assert.deepEqual(Array.from(symbol.data), Array.from(plain.data), text);
  }
  assert.equal(zbarRead(qrModules("RIFA-0001")), "RIFA-0001");
});
