// A ticket repeated ten times on the sheet, numbered to cut and stack, exported by the program as a
// vector PDF: every copy of the first and of the last sheet is read back, slot by slot, from the
// file itself (the QR with zbarimg, the number as the PDF's own text).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { rmSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { runProgram, scratchFolder } from "./lib.mjs";

const EXAMPLE = fileURLToPath(
  new URL("../../examples/rifa-10-por-hoja.vlmox", import.meta.url),
);
const DPI = 150;
const TICKET_MM = { w: 105, h: 59.4 };
const SHEETS = 50;

/** Slot `slot` of a 2 × 5 grid as a crop box at DPI, a little inside the ticket's edges. */
function slotBox(slot) {
  const px = (mm) => Math.round((mm * DPI) / 25.4);
  const col = slot % 2;
  const row = Math.floor(slot / 2);
  return {
    x: px(col * TICKET_MM.w + 1),
    y: px(row * TICKET_MM.h + 1),
    w: px(TICKET_MM.w - 2),
    h: px(TICKET_MM.h - 2),
  };
}

function readSlot(pdf, page, slot, dir) {
  const { x, y, w, h } = slotBox(slot);
  const crop = [
    "-f",
    page,
    "-l",
    page,
    "-r",
    DPI,
    "-x",
    x,
    "-y",
    y,
    "-W",
    w,
    "-H",
    h,
  ].map(String);
  const base = join(dir, `p${page}-s${slot}`);
  execFileSync("pdftoppm", [...crop, "-png", "-singlefile", pdf, base]);
  const qr = execFileSync("zbarimg", ["-q", "--raw", `${base}.png`], {
    encoding: "utf8",
  });
  const text = execFileSync("pdftotext", [...crop, "-layout", pdf, "-"], {
    encoding: "utf8",
  });
  return { qr: qr.trim().split("\n"), text };
}

describe("a 10-up raffle to cut and stack, as a vector PDF", () => {
  const dir = scratchFolder("velumo-repeat-");
  const out = join(dir, "rifa.pdf");
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("the export holds the run's 50 sheets and each slot carries its stack's ticket", async () => {
    const run = await runProgram([
      "export",
      EXAMPLE,
      "--out",
      out,
      "--format",
      "vector-pdf",
    ]);
    assert.equal(run.status, 0, run.stderr);
    const info = execFileSync("pdfinfo", [out], { encoding: "utf8" });
    assert.match(info, new RegExp(`^Pages: +${SHEETS}$`, "m"));
    // Page size stays A4: the copies fill the sheet, nothing grows it.
    assert.match(info, /^Page size: +595\.\d+ x 841\.\d+ pts/m);
    for (const sheet of [1, SHEETS]) {
      for (let slot = 0; slot < 10; slot++) {
        const ticket = String(sheet + slot * SHEETS).padStart(4, "0");
        const got = readSlot(out, sheet, slot, dir);
        assert.deepEqual(
          got.qr,
          [`RIFA-${ticket}`],
          `hoja ${sheet}, boleto ${slot + 1}`,
        );
        assert.match(
          got.text,
          new RegExp(`Nº ${ticket}`),
          `hoja ${sheet}, boleto ${slot + 1}`,
        );
        assert.match(got.text, /Gran Rifa Anual/);
      }
    }
  });
});
