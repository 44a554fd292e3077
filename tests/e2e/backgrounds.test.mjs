// The real program: pictures and PDFs chosen as background in the web view itself (its decoders, its
// PDF renderer). Hostile files are refused with a Spanish message and leave the design intact;
// good files set the page to their true size.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { chooseBackground, startDesigner } from "./lib/designer.mjs";
import { hasPhys, writeFixtures } from "./lib/fixtures.mjs";

/** The machine may be busy: waits are bounded generously, never used as measurements. */
const LONG = { timeoutMs: 180_000, intervalMs: 250 };

let folder;
let files;
before(() => {
  folder = mkdtempSync(join(tmpdir(), "velumo-fondos-"));
  files = writeFixtures(folder);
});
after(() => rmSync(folder, { recursive: true, force: true }));

/** What a background change can touch: page size, fields, background, labels, PDF bar, overlay. */
const designState = (session) =>
  session.execute(`
    const rec = getProjectData();
    const field = (id) => document.getElementById(id).value;
    return {
      canvasW: rec.canvasW,
      canvasH: rec.canvasH,
      fields: [field("canvas-w"), field("canvas-h")],
      background: rec.bgDataURL ? rec.bgDataURL.length + ":" + rec.bgDataURL.slice(-40) : null,
      labels: rec.labels.map((lb) => [lb.id, lb.x, lb.y]),
      pdfBar: !document.getElementById("pdf-nav").hidden,
      loading: !document.getElementById("loading").hidden,
    };`);

const alerts = (session) => session.execute("return window.__alerts.splice(0);");

/** A design with two labels over a small picture background, to see that a refusal keeps it all. */
const startingDesign = {
  v: 2,
  name: "Rifa",
  labels: [
    { id: 1, type: "num", name: "Número", x: 120, y: 80, from: 1, to: 50 },
    { id: 2, type: "statictext", name: "Pie", x: 300, y: 500, staticText: "Gracias" },
  ],
  canvasW: 600,
  canvasH: 700,
  bgDataURL: null,
  ts: 1,
};

describe("hostile picture and PDF files", () => {
  let session;
  before(async () => {
    session = await startDesigner();
    await session.settle(`applyProjectData(${JSON.stringify(startingDesign)})`);
  });
  after(() => session?.quit());

  // [file, what the user must read]
  const refusals = [
    ["bomb", /^La imagen «bomba\.png» mide 40000 × 40000 píxeles \(1600 megapíxeles\); el máximo es 200 megapíxeles\.$/],
    ["empty", /^El archivo «vacio\.jpg» está vacío\.$/],
    ["random", /^«azar\.png» no es una imagen que Velumo pueda leer \(se aceptan PNG, JPEG, GIF, WebP, BMP, SVG o PDF\)\.$/],
    ["damaged", /^No se pudo decodificar la imagen «dañada\.png»: el archivo está dañado o incompleto\.$/],
    ["tooHeavy", /^El archivo «pesada\.png» pesa 101 MB; el máximo para una imagen o un PDF es 100 MB\.$/],
    ["encryptedPdf", /^Error al cargar el PDF: el PDF está protegido con contraseña \(.+\)$/],
  ];
  for (const [name, message] of refusals) {
    test(`${name}: a Spanish message within seconds, and the design as it was`, async () => {
      const before = await designState(session);
      const started = Date.now();
      await chooseBackground(session, files[name]);
      const [text, ...more] = await session.waitFor(
        async () => {
          const got = await session.execute("return window.__alerts.slice();");
          return got.length > 0 && got;
        },
        { ...LONG, what: `the message for ${name}` },
      );
      console.log(`${name}: message after ${Date.now() - started} ms: ${text}`);
      await alerts(session);
      assert.match(text, message);
      assert.deepEqual(more, []);
      await session.waitFor(async () => !(await designState(session)).loading, LONG);
      assert.deepEqual(await designState(session), before);
    });
  }

  test("a PDF named .png is opened as the PDF it is", async () => {
    await chooseBackground(session, files.pdfNamedPng);
    const state = await session.waitFor(
      async () => {
        const s = await designState(session);
        return s.pdfBar && !s.loading && s;
      },
      { ...LONG, what: "the PDF page as background" },
    );
    assert.deepEqual(state.fields, ["210", "297"]);
    assert.deepEqual(await alerts(session), []);
  });

  test("a JPEG named .png is used as the JPEG it is", async () => {
    const previous = (await designState(session)).background;
    await chooseBackground(session, files.jpegNamedPng);
    const state = await session.waitFor(
      async () => {
        const s = await designState(session);
        return !s.pdfBar && !s.loading && s.background !== previous && s;
      },
      { ...LONG, what: "the JPEG as background" },
    );
    const kept = await session.execute("return getProjectData().bgDataURL.slice(0, 23);");
    assert.equal(kept, "data:image/jpeg;base64,");
    assert.deepEqual(state.fields, ["210", "297"]);
    assert.deepEqual(await alerts(session), []);
  });
});

describe("a background at its true size", () => {
  let session;
  before(async () => {
    session = await startDesigner();
    await session.settle(`applyProjectData(${JSON.stringify(startingDesign)})`);
  });
  after(() => session?.quit());

  test("pictures with and without a resolution and a PDF page give the page in millimetres", async () => {
    assert.ok(hasPhys(files.scan300), "fixture: the scan records its 300 DPI");
    // [file, page size fields in mm, page px]
    const cases = [
      ["scan300", ["210", "297"], [794, 1123]],
      // 596 × 842 px at 72 DPI: the A4 page rounded to whole pixels of the picture.
      ["photo72", ["210", "297"], [795, 1123]],
      ["noResolution", ["317", "212"], [1200, 800]],
      ["pdf", ["210", "297"], [794, 1123]],
    ];
    for (const [name, fields, px] of cases) {
      const previous = (await designState(session)).background;
      await chooseBackground(session, files[name]);
      const state = await session.waitFor(
        async () => {
          const s = await designState(session);
          return !s.loading && s.background !== previous && s.background !== null && s;
        },
        { ...LONG, what: `${name} as background` },
      );
      assert.deepEqual(state.fields, fields, name);
      assert.deepEqual([state.canvasW, state.canvasH], px, name);
      // Labels keep their place on the page, in page px and so in millimetres.
      assert.deepEqual(state.labels, [
        [1, 120, 80],
        [2, 300, 500],
      ]);
    }
    assert.deepEqual(await alerts(session), []);
  });
});
