// QR texts beyond ASCII carry the UTF-8 ECI header and read back right with zbarimg; ASCII texts are
// encoded exactly as before.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import QRCode from "qrcode";
import { qrModules, type QrModules } from "../../../src/output/qr-modules.ts";

/** The symbol as a grey-level PGM picture of 6-pixel modules inside a 4-module white margin. */
function symbolPicture({ size, data }: QrModules): Buffer {
  const scale = 6;
  const side = (size + 8) * scale;
  const pixels = Buffer.alloc(side * side, 255);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      const r = Math.floor(y / scale) - 4;
      const c = Math.floor(x / scale) - 4;
      if (r >= 0 && c >= 0 && r < size && c < size && data[r * size + c]) pixels[y * side + x] = 0;
    }
  }
  return Buffer.concat([Buffer.from(`P5 ${side} ${side} 255\n`), pixels]);
}

/** What zbarimg reads in the symbol, as UTF-8 text. */
function zbarRead(symbol: QrModules): string {
  const folder = mkdtempSync(join(tmpdir(), "velumo-qr-"));
  try {
    const file = join(folder, "qr.pgm");
    writeFileSync(file, symbolPicture(symbol));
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
