// Rules of autosave and cloud projects: status texts, the save-as check, the backup worth
// restoring and how the service's project answers are read.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  autosavedText,
  checkSaveAsName,
  copyProposal,
  createdProjectId,
  newestProject,
  projectPath,
  projectRecordOf,
  restorableBackup,
  SAVE_AS_OFFLINE_TEXT,
  saveAsFailureText,
} from "../../../src/projects/cloud-rules.ts";

test("the autosave time is local, two-digit, 24-hour", () => {
  const cases: [Date, string][] = [
    [new Date(2026, 7, 4, 19, 5), "💾 guardado 19:05"],
    [new Date(2026, 0, 1, 0, 0, 59), "💾 guardado 00:00"],
    [new Date(2026, 11, 31, 9, 41), "💾 guardado 09:41"],
  ];
  for (const [at, text] of cases) assert.equal(autosavedText(at), text);
});

test("a copy name must be neither blank nor the current name, compared exactly after trimming", () => {
  assert.equal(copyProposal("Rifa"), "Rifa (copia)");
  const cases: [string, string, string][] = [
    ["", "Rifa", "empty"],
    ["   \t", "Rifa", "empty"],
    ["Rifa", "Rifa", "same"],
    ["  Rifa  ", "Rifa", "same"],
    ["rifa", "Rifa", "ok"],
    ["Rifa (copia)", "Rifa", "ok"],
    // A current name with blanks of its own can never be typed back exactly.
    [" Rifa ", " Rifa ", "ok"],
  ];
  for (const [typed, current, expected] of cases) {
    assert.equal(checkSaveAsName(typed, current), expected, JSON.stringify([typed, current]));
  }
});

test("only a backup with labels or a background is worth restoring", () => {
  const cases: [string | null, boolean][] = [
    [null, false],
    ["", false],
    ["{", false],
    ["null", false],
    ["[1]", false],
    ['"texto"', false],
    ['{"v":2,"labels":[],"bgDataURL":null}', false],
    ['{"v":2,"labels":[],"bgDataURL":""}', false],
    ['{"v":2,"labels":"x"}', false],
    ['{"v":2,"labels":[{"id":1}],"bgDataURL":null}', true],
    ['{"v":2,"labels":[],"bgDataURL":"data:image/png;base64,AA=="}', true],
    ['{"bgDataURL":"data:image/png;base64,AA=="}', true],
  ];
  for (const [text, restorable] of cases) {
    assert.equal(restorableBackup(text) !== null, restorable, String(text));
  }
});

test("the newest project is the list's first entry; an unusable list throws", () => {
  assert.deepEqual(
    newestProject({
      projects: [
        { id: "b", name: "Nuevo" },
        { id: "a", name: "Viejo" },
      ],
    }),
    { id: "b", name: "Nuevo" },
  );
  assert.deepEqual(newestProject({ projects: [{ id: 42 }] }), { id: "42", name: "" });
  assert.equal(newestProject({ projects: [] }), null);
  for (const answer of [
    null,
    {},
    { projects: "x" },
    { projects: [{ name: "sin id" }] },
    { projects: [null] },
  ]) {
    assert.throws(() => newestProject(answer), JSON.stringify(answer));
  }
});

test("a project id stays one path segment", () => {
  assert.equal(projectPath("p_01ab"), "/api/projects/p_01ab");
  assert.equal(projectPath("../auth/me"), "/api/projects/..%2Fauth%2Fme");
  assert.equal(projectPath("a?b#c"), "/api/projects/a%3Fb%23c");
});

test("project answers without their record or new id are failures", () => {
  const data = { v: 2, labels: [] };
  assert.equal(projectRecordOf({ project: { id: "x", data } }), data);
  for (const answer of [
    null,
    {},
    { project: null },
    { project: { id: "x" } },
    { project: { data: "x" } },
  ]) {
    assert.throws(() => projectRecordOf(answer), JSON.stringify(answer));
  }
  assert.equal(createdProjectId({ project: { id: "n1" } }), "n1");
  for (const answer of [null, {}, { ok: true }, { project: {} }, { project: { id: "" } }]) {
    assert.throws(() => createdProjectId(answer), /no devolvió el proyecto creado/);
  }
});

test("a save-as that never reached the service says so in Spanish, not with the fetch's text", () => {
  const cases: [unknown, string][] = [
    [new TypeError("Load failed"), SAVE_AS_OFFLINE_TEXT],
    [new TypeError("Failed to fetch"), SAVE_AS_OFFLINE_TEXT],
    [
      new Error("Sesión expirada. Iniciá sesión nuevamente."),
      "Error al guardar: Sesión expirada. Iniciá sesión nuevamente.",
    ],
    [new Error("Error 500"), "Error al guardar: Error 500"],
    ["texto del servicio", "Error al guardar: texto del servicio"],
  ];
  for (const [error, text] of cases) assert.equal(saveAsFailureText(error), text);
  assert.doesNotMatch(SAVE_AS_OFFLINE_TEXT, /Load failed/);
});
