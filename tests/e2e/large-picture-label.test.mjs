// The real program: a 70 MB picture in an image label (past the 64 MiB WebKit takes as a data URL)
// shows on the page, is saved into the project file as it came, shows again after a restart, and
// is in the exported sheet.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { after, before, describe, test } from "node:test";

import { startDesigner } from "./lib/designer.mjs";
import { pngChunk } from "./lib/fixtures.mjs";
import { catchAlerts, exportThroughDialog, readPng } from "./lib/output.mjs";
import { makeUserFolders } from "./lib/webdriver.mjs";

/** The machine may be busy: waits are bounded generously, never used as measurements. */
const LONG = { timeoutMs: 240_000, intervalMs: 250 };
const SCRIPT_LIMIT = { script: 300_000 };

const WIDTH = 4900;
const HEIGHT = 4800;
/** The middle fifth of the picture, both ways, is this colour; the rest is noise. */
const RED = [200, 30, 30];

/** An RGB PNG of random pixels (stored, not compressed: about 3 bytes a pixel) with a red middle. */
function pictureWithRedMiddle() {
  const row = WIDTH * 3 + 1;
  const raw = randomBytes(row * HEIGHT);
  for (let y = 0; y < HEIGHT; y++) {
    raw[y * row] = 0; // filter type "none"
    if (y < HEIGHT * 0.4 || y >= HEIGHT * 0.6) continue;
    for (let x = Math.ceil(WIDTH * 0.4); x < WIDTH * 0.6; x++) {
      raw.set(RED, y * row + 1 + x * 3);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(WIDTH, 0);
  ihdr.writeUInt32BE(HEIGHT, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", ihdr),
    pngChunk("IDAT", deflateSync(raw, { level: 0 })),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

// A 6 × 6 cm box at (100, 150) page px on an A4 page; "fill" stretches the picture to it.
const BOX = { x: 100, y: 150, cm: 6 };
const design = {
  v: 2,
  name: "Foto grande",
  labels: [
    {
      id: 1,
      type: "image",
      name: "Foto del producto",
      x: BOX.x,
      y: BOX.y,
      boxW: BOX.cm,
      boxH: BOX.cm,
      imgSrc: "",
      imgFit: "fill",
      imgFlipH: false,
      imgFlipV: false,
      rotation: 0,
    },
  ],
  canvasW: 794,
  canvasH: 1123,
  bgDataURL: null,
  ts: 1,
};

describe("a 70 MB picture in an image label", () => {
  let folder;
  let picture;
  let folders;
  const projectFile = () => join(folder, "Foto grande.vlmox");
  before(() => {
    folder = mkdtempSync(join(tmpdir(), "velumo-foto-grande-"));
    picture = join(folder, "producto.png");
    writeFileSync(picture, pictureWithRedMiddle());
    assert.ok(statSync(picture).size > 70_000_000, "fixture: a 70 MB PNG");
    folders = makeUserFolders();
    writeFileSync(projectFile(), JSON.stringify(design));
  });
  after(async () => {
    await folders.remove();
    rmSync(folder, { recursive: true, force: true });
  });

  /** The label's picture on the page: decoded at its own size. */
  // The label's drawing shows the picture from an address of its own (WebKit refuses data URLs of
  // this size), which decodes to the whole picture.
  const shownOnPage = (session) =>
    session
      .settle(
        `(async () => {
          const image = document.querySelector("#lbl-1 image[data-picture]");
          const href = image && image.getAttribute("href");
          if (!href || href.startsWith("data:")) return false;
          const img = new Image();
          img.src = href;
          await img.decode();
          return img.naturalWidth === ${WIDTH} && img.naturalHeight === ${HEIGHT};
        })()`,
      )
      .then((answer) => answer.value === true);

  const open = (session) =>
    session.settle(`loadDesktopFile(arguments[0], "Foto grande").then(() => currentFilePath)`, [
      projectFile(),
    ]);

  test("is shown, saved, shown again after a restart and exported", async () => {
    let session = await startDesigner({ folders });
    await session.setTimeouts(SCRIPT_LIMIT);
    try {
      assert.equal((await open(session)).value, projectFile());
      await session.execute("selectLabel(1); return null;");
      const input = await session.waitFor(
        () =>
          session
            .command("POST", "/element", {
              using: "css selector",
              value: "#img-upload-1",
            })
            .catch(() => null),
        { what: "the label's picture chooser" },
      );
      await session.command("POST", `/element/${Object.values(input)[0]}/value`, {
        text: picture,
      });
      await session.waitFor(() => shownOnPage(session), {
        ...LONG,
        what: "the picture shown in the label",
      });
      assert.deepEqual(await session.execute("return window.__alerts;"), []);
      const saved = await session.settle(
        "saveProjectLocal().then(() => document.getElementById('st-save').textContent)",
      );
      assert.match(saved.value, /guardado/);
    } finally {
      await session.quit({ keepFolders: true });
    }
    const onDisk = JSON.parse(readFileSync(projectFile(), "utf8"));
    const src = onDisk.labels[0].imgSrc;
    assert.ok(src.startsWith("data:image/png;base64,"));
    assert.equal(Buffer.from(src.slice(22), "base64").equals(readFileSync(picture)), true);

    session = await startDesigner({ folders });
    await session.setTimeouts(SCRIPT_LIMIT);
    try {
      assert.equal((await open(session)).value, projectFile());
      await session.waitFor(() => shownOnPage(session), {
        ...LONG,
        what: "the stored picture shown after the restart",
      });

      await catchAlerts(session);
      const target = join(folder, "Foto grande.png");
      const outcome = await exportThroughDialog(session, {
        format: "png",
        to: 1,
        target,
        timeoutMs: 600_000,
      });
      assert.match(outcome.done ?? JSON.stringify(outcome), /✓ Guardado en/);

      // The sheet at 300 DPI: the box's middle is the picture's red, its edges its noise, and
      // outside the box the page is white.
      const sheet = readPng(readFileSync(target));
      const scale = sheet.width / 794;
      const boxPx = (BOX.cm * 794) / 21;
      const grey = (x, y) =>
        sheet.pixels[Math.round(y * scale) * sheet.width + Math.round(x * scale)];
      const middle = grey(BOX.x + boxPx / 2, BOX.y + boxPx / 2);
      const redGrey = 0.299 * RED[0] + 0.587 * RED[1] + 0.114 * RED[2];
      assert.ok(Math.abs(middle - redGrey) < 12, `middle of the box: ${middle}`);
      const edge = Array.from({ length: 40 }, (_, i) =>
        grey(BOX.x + boxPx * 0.05 + i, BOX.y + boxPx * 0.1),
      );
      assert.ok(new Set(edge).size > 10, `noise near the box's edge: ${edge}`);
      assert.equal(grey(BOX.x + boxPx + 30, BOX.y + boxPx / 2), 255, "white beside the box");
    } finally {
      await session.quit();
    }
  });
});
