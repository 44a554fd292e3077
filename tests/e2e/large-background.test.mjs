// The real program: a 60 MB picture background is saved into the project file as it came, and after
// a restart the file opens with that background on the page and in an exported sheet.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { chooseBackground, startDesigner } from "./lib/designer.mjs";
import { noisePng } from "./lib/fixtures.mjs";
import { makeUserFolders } from "./lib/webdriver.mjs";

/** The machine may be busy: waits are bounded generously, never used as measurements. */
const LONG = { timeoutMs: 180_000, intervalMs: 250 };
const SCRIPT_LIMIT = { script: 240_000 };

const startingDesign = {
  v: 2,
  name: "Fondo grande",
  labels: [{ id: 1, type: "num", name: "Número", x: 120, y: 80, from: 1, to: 50 }],
  canvasW: 600,
  canvasH: 700,
  bgDataURL: null,
  ts: 1,
};

describe("a 60 MB background", () => {
  let folder;
  const projectFile = () => join(folder, "Fondo grande.vlmox");
  let picture;
  let folders;
  before(() => {
    folder = mkdtempSync(join(tmpdir(), "velumo-fondo-grande-"));
    picture = join(folder, "grande.png");
    writeFileSync(picture, noisePng(4700, 4300));
    assert.ok(statSync(picture).size > 60_000_000, "fixture: a 60 MB PNG");
    folders = makeUserFolders();
    writeFileSync(projectFile(), JSON.stringify(startingDesign));
  });
  after(() => {
    folders.remove();
    rmSync(folder, { recursive: true, force: true });
  });

  /** The background drawn on the page and in an exported sheet is the picture, not white. */
  const drawnColours = (session) =>
    session.settle(`(async () => {
      const page = document.getElementById("bg-canvas").getContext("2d");
      const sheet = await renderSheetToCanvas(0, true, 96);
      const sample = (ctx, x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
      const white = (c) => c.every((v) => v === 255);
      const points = [[10, 10], [200, 300], [400, 150], [50, 600]];
      return {
        page: points.some(([x, y]) => !white(sample(page, x, y))),
        sheet: points.some(([x, y]) => !white(sample(sheet.getContext("2d"), x, y))),
      };
    })()`);

  test("is saved, reopened after a restart and exported", async () => {
    let session = await startDesigner({ folders });
    await session.setTimeouts(SCRIPT_LIMIT);
    try {
      const opened = await session.settle(
        `loadDesktopFile(${JSON.stringify(projectFile())}, "Fondo grande").then(() => currentFilePath)`,
      );
      assert.equal(opened.value, projectFile());
      await chooseBackground(session, picture);
      await session.waitFor(
        () => session.execute("return bgNaturalW === 4700 && !!getProjectData().bgDataURL;"),
        { ...LONG, what: "the 60 MB picture as background" },
      );
      assert.deepEqual(await session.execute("return window.__alerts;"), []);
      const saved = await session.settle("saveProjectLocal().then(() => document.getElementById('st-save').textContent)");
      assert.match(saved.value, /guardado/);
    } finally {
      await session.quit({ keepFolders: true });
    }
    const onDisk = JSON.parse(readFileSync(projectFile(), "utf8"));
    assert.ok(onDisk.bgDataURL.startsWith("data:image/png;base64,"));
    // The file's own bytes, not a copy at page size.
    assert.equal(
      Buffer.from(onDisk.bgDataURL.slice(22), "base64").equals(readFileSync(picture)),
      true,
    );

    session = await startDesigner({ folders });
    await session.setTimeouts(SCRIPT_LIMIT);
    try {
      await session.settle(`loadDesktopFile(${JSON.stringify(projectFile())}, "Fondo grande")`);
      await session.waitFor(
        () => session.execute("return bgNaturalW === 4700 && bgNaturalH === 4300;"),
        { ...LONG, what: "the stored background to decode" },
      );
      const info = await session.execute("return document.getElementById('st-info').textContent;");
      assert.doesNotMatch(info, /No se pudo leer el fondo/);
      const colours = await drawnColours(session);
      assert.deepEqual(colours.value, { page: true, sheet: true });
    } finally {
      await session.quit();
    }
  });
});
