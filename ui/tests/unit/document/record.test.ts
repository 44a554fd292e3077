// The project record: what getProjectData writes and what a stored record puts into the document.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { createLabel } from "../../../src/document/label.ts";
import { doc } from "../../../src/document/state.ts";
import { applyProjectData, getProjectData } from "../../../src/document/project.ts";
import { projectRecordText } from "../../../src/document/record-text.ts";
import { setLabelField, setRepeat } from "../../../src/document/changes.ts";
import {
  REPEAT_PRESETS,
  repeatFromPreset,
  type SheetRepeat,
} from "../../../src/repeat/sheet-repeat.ts";
import {
  ProjectRecordError,
  buildProjectRecord,
  readProjectRecord,
  serializeProjectRecord,
} from "../../../src/document/record.ts";

const PNG_1PX =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

function sampleDocument() {
  const num = createLabel("num", 1);
  const qr = { ...createLabel("qr", 4), bcMode: "serie", legacyNote: "kept" };
  return {
    currentProjectName: "Etiquetas Agosto",
    labels: [num, qr],
    canvasW: 378,
    canvasH: 567,
    bgDataURL: PNG_1PX,
  };
}

test("the record carries its keys in file order as compact JSON", () => {
  const text = serializeProjectRecord(buildProjectRecord(sampleDocument(), 1765800000123));
  assert.deepEqual(Object.keys(JSON.parse(text)), [
    "v",
    "name",
    "labels",
    "canvasW",
    "canvasH",
    "bgDataURL",
    "ts",
  ]);
  assert.ok(text.startsWith('{"v":2,"name":"Etiquetas Agosto","labels":[{"id":1,"type":"num"'));
  assert.ok(
    text.endsWith(',"canvasW":378,"canvasH":567,"bgDataURL":"' + PNG_1PX + '","ts":1765800000123}'),
  );
  assert.doesNotMatch(text, /\n|": |, "/);
});

test("a written record reads back into the same document", () => {
  const d = sampleDocument();
  const loaded = readProjectRecord(JSON.parse(serializeProjectRecord(buildProjectRecord(d, 5))));
  assert.deepEqual(loaded, {
    labels: d.labels,
    labelCounter: 4,
    canvasW: 378,
    canvasH: 567,
    name: "Etiquetas Agosto",
    bgSource: PNG_1PX,
    repeat: null,
  });
  // Fields this design does not know travel with the label.
  assert.equal(loaded.labels[1].legacyNote, "kept");
});

test("a record holding only v loads as an empty A4 document without a name", () => {
  assert.deepEqual(readProjectRecord({ v: 2 }), {
    labels: [],
    labelCounter: 0,
    canvasW: 794,
    canvasH: 1123,
    name: "Sin título",
    bgSource: null,
    repeat: null,
  });
});

test("missing, zero or unusable sizes and names fall back; labels are taken as they are", () => {
  const loaded = readProjectRecord({
    name: "",
    canvasW: 0,
    canvasH: -5,
    labels: [{ id: 3, type: "statictext" }, { id: 9 }],
    bgDataURL: null,
  });
  assert.equal(loaded.name, "Sin título");
  assert.equal(loaded.canvasW, 794);
  assert.equal(loaded.canvasH, 1123);
  assert.equal(loaded.labelCounter, 9);
  assert.deepEqual(loaded.labels[0], { id: 3, type: "statictext" });
  assert.equal(loaded.bgSource, null);
  // A PDF page background leaves fractional sizes, which are kept.
  assert.equal(readProjectRecord({ canvasW: 1190.56, canvasH: 1683.78 }).canvasW, 1190.56);
});

test("the older bgData form is read, and written again as bgDataURL", () => {
  const loaded = readProjectRecord({ v: 1, name: "Viejo", labels: [], bgData: PNG_1PX });
  assert.equal(loaded.bgSource, PNG_1PX);
  const rewritten = buildProjectRecord(
    {
      currentProjectName: loaded.name,
      labels: loaded.labels,
      canvasW: 1,
      canvasH: 1,
      bgDataURL: loaded.bgSource,
    },
    0,
  );
  assert.equal(rewritten.bgDataURL, PNG_1PX);
  assert.equal("bgData" in rewritten, false);
  // When both are present the current key wins.
  assert.equal(
    readProjectRecord({ bgDataURL: "data:image/png;base64,AA==", bgData: PNG_1PX }).bgSource,
    "data:image/png;base64,AA==",
  );
});

test("a record whose labels is not a list, or that is no object, is refused with a message", () => {
  const refused: unknown[] = [
    { labels: "[]" },
    { labels: { 0: { id: 1 } } },
    { labels: 3 },
    { labels: true },
    { labels: [null] },
    { labels: [1, 2] },
    null,
    [],
    "texto",
    42,
  ];
  for (const proj of refused) {
    assert.throws(
      () => readProjectRecord(proj),
      (e: unknown) => e instanceof ProjectRecordError && e.message.length > 0,
      JSON.stringify(proj),
    );
  }
  // A missing list is an empty document, not a failure.
  assert.deepEqual(readProjectRecord({ labels: null }).labels, []);
});

test("a design of more labels than the limit is refused with its count; the limit itself loads", () => {
  const labels = (n: number) => Array.from({ length: n }, (_, i) => ({ id: i + 1, type: "num" }));
  assert.equal(readProjectRecord({ labels: labels(20_000) }).labels.length, 20_000);
  assert.throws(
    () => readProjectRecord({ labels: labels(20_001) }),
    (e: unknown) =>
      e instanceof ProjectRecordError &&
      e.message === "el proyecto tiene 20.001 etiquetas y el máximo es 20.000",
  );
});

test("a project without a repeat is written back byte for byte as it was read", () => {
  // Compiled into ui/.test-build/<run>/document/: the fixture stays beside this source.
  const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
  const stored = readFileSync(
    join(ui, "tests/unit/document/fixtures/sin-repeticion.vlmox"),
    "utf8",
  );
  const parsed = JSON.parse(stored) as { ts: number; name: string };
  void applyProjectData(parsed);
  assert.equal(doc.repeat, null);
  assert.equal(serializeProjectRecord(buildProjectRecord(doc, parsed.ts)), stored);
  // The text saves write, built from the pieces kept per label, is the same text.
  assert.equal(projectRecordText(parsed.name, parsed.ts), stored);
});

test("the record text saves write follows every change, and equals the record serialised whole", () => {
  void applyProjectData(buildProjectRecord(sampleDocument(), 5));
  const whole = (name: string, ts: number) =>
    serializeProjectRecord({ ...getProjectData(), name, ts });
  const changes: [string, () => void][] = [
    ["as loaded", () => undefined],
    ["a field", () => setLabelField(4, "varData", 'Nro "{N}"\n\u00e9')],
    ["another field of the same label", () => setLabelField(4, "qrSize", 120)],
    ["a repeat", () => setRepeat(repeatFromPreset(REPEAT_PRESETS[2], 3))],
    ["an odd name", () => undefined],
  ];
  for (const [what, change] of changes) {
    change();
    const name = what === "an odd name" ? 'Lote "A"\n' : "Etiquetas";
    assert.equal(projectRecordText(name, 42), whole(name, 42), what);
  }
});

test("a project with a repeat keeps it through saving and opening again", () => {
  const repeat: SheetRepeat = {
    ...repeatFromPreset(REPEAT_PRESETS[0], 50),
    labelIds: [1, 4],
    offsetXMm: 2.5,
    gapYMm: 1.5,
    order: "orden",
    cropMarks: true,
  };
  const text = serializeProjectRecord(buildProjectRecord({ ...sampleDocument(), repeat }, 7));
  assert.deepEqual(Object.keys(JSON.parse(text)).slice(-2), ["ts", "repeat"]);
  void applyProjectData(JSON.parse(text));
  assert.deepEqual(doc.repeat, repeat);
  assert.equal(serializeProjectRecord(buildProjectRecord(doc, 7)), text);
  assert.equal(projectRecordText("Etiquetas Agosto", 7), text);
  // Opening a project without one drops the repeat of the one open before.
  void applyProjectData({ labels: [] });
  assert.equal(doc.repeat, null);
});
