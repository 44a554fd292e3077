// The real program: the designer saves its project file and loads it back through the host.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";

const PROJECT_NAME = "Impresión de rifas — ñandú";

// A design with labels of several kinds and characters outside ASCII in names and texts.
const design = {
  v: 2,
  name: PROJECT_NAME,
  labels: [
    {
      id: 1,
      type: "num",
      name: "Número",
      x: 40,
      y: 60,
      from: 1,
      to: 500,
      digits: 4,
      prefix: "N° ",
    },
    {
      id: 2,
      type: "text",
      name: "Señas",
      x: 40,
      y: 160,
      text: 'Añejo\nCafé\n"comillas" y \\',
    },
    {
      id: 5,
      type: "statictext",
      name: "Pie",
      x: 40,
      y: 260,
      text: "Gracias — ¡vuelva pronto! 🎟",
    },
  ],
  canvasW: 378,
  canvasH: 567,
  bgDataURL: null,
  ts: 1765800000000,
};

describe("project files in the real window", () => {
  let session;
  let folder;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    folder = join(session.folders.root, "Proyectos de Ana");
    mkdirSync(folder);
  });
  after(() => session?.quit());

  test("a save writes exactly the project record, and loading the file brings the design back", async () => {
    const path = join(folder, "Rifas.vlmox");

    // The design is open with a current file: saving overwrites it through project_save_file.
    const saved = await session.settle(
      `window.applyProjectData(arguments[0]).then(() => {
         window.currentFilePath = arguments[1];
         return window.saveProjectLocal();
       }).then(() => [document.getElementById("st-save").textContent, window.recentFilesGet()])`,
      [design, path],
    );
    assert.equal(saved.rejected, undefined, JSON.stringify(saved));
    const [saveField, recent] = saved.value;
    assert.equal(saveField, `💾 "${PROJECT_NAME}" guardado`);
    assert.deepEqual(
      recent.map((e) => [e.path, e.name]),
      [[path, PROJECT_NAME]],
    );

    // The file holds the record the designer builds, byte for byte: UTF-8, compact, nothing added.
    const bytes = readFileSync(path);
    const text = bytes.toString("utf8");
    assert.deepEqual(Buffer.from(text, "utf8"), bytes, "valid UTF-8 without a byte-order mark");
    const written = JSON.parse(text);
    const expected = await session.execute(
      "return JSON.stringify(Object.assign(window.getProjectData(), { ts: arguments[0] }));",
      [written.ts],
    );
    assert.equal(text, expected);
    assert.deepEqual(Object.keys(written), [
      "v",
      "name",
      "labels",
      "canvasW",
      "canvasH",
      "bgDataURL",
      "ts",
    ]);
    assert.equal(written.name, PROJECT_NAME);
    assert.deepEqual(
      written.labels.map((l) => [l.id, l.type, l.text ?? null]),
      design.labels.map((l) => [l.id, l.type, l.text ?? null]),
    );

    // Another design replaces it; loading the recent entry reads the file back through the host.
    const loaded = await session.settle(
      `window.applyProjectData({ v: 2, name: "Otro", labels: [] }).then(() => {
         window.currentFilePath = null;
         const loading = window.loadDesktopFile(arguments[0], "Entrada");
         // The design put in its place is in no file: letting it go is asked first.
         setTimeout(() => [...document.querySelectorAll("#velumo-ask button")]
           .find((b) => b.textContent === "No guardar").click(), 0);
         return loading;
       }).then(() => ({
         name: window.currentProjectName,
         file: window.currentFilePath,
         canvas: [window.canvasW, window.canvasH],
         labels: window.labels.map((l) => [l.id, l.type, l.name, l.text ?? null]),
         save: document.getElementById("st-save").textContent,
         info: document.getElementById("st-info").textContent,
         badge: document.getElementById("st-project-badge").textContent,
       }))`,
      [path],
    );
    assert.equal(loaded.rejected, undefined, JSON.stringify(loaded));
    assert.deepEqual(loaded.value, {
      name: PROJECT_NAME,
      file: path,
      canvas: [378, 567],
      labels: design.labels.map((l) => [l.id, l.type, l.name, l.text ?? null]),
      save: `💾 "${PROJECT_NAME}" cargado`,
      info: `Proyecto: ${PROJECT_NAME}`,
      badge: `📄 ${PROJECT_NAME}`,
    });
    // Loading reads the file; it never writes it.
    assert.deepEqual(readFileSync(path), bytes);
  });
});
