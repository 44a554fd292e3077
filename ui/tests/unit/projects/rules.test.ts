// Project file rules: the recent files list, names taken from paths, shown times, export names.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  errorText,
  exportFileName,
  saveFailedText,
  fileNameOfPath,
  formatLocalDateTime,
  NOT_JSON_TEXT,
  parseProjectText,
  parseRecentFiles,
  projectNameFromPath,
  recentEntryDetail,
  recordName,
  withRecentFile,
  withoutRecentFile,
  type RecentFile,
} from "../../../src/projects/rules.ts";

const at = (iso: string) => new Date(iso);
const entry = (path: string, name = "P", opened_at = "2025-12-04T07:05:03.120Z"): RecentFile => ({
  path,
  name,
  opened_at,
});

test("a stored list that is missing or cannot be read is an empty list", () => {
  for (const text of [null, "", "no es json", "{}", '"texto"', "42", "null"]) {
    assert.deepEqual(parseRecentFiles(text), [], String(text));
  }
});

test("stored entries without a text path are left out; the others keep their order", () => {
  const text = JSON.stringify([
    { path: "C:\\a.vlmox", name: "A", opened_at: "2025-01-01T00:00:00.000Z" },
    null,
    { name: "sin ruta" },
    { path: 7, name: "ruta numérica" },
    "C:\\texto.vlmox",
    { path: "C:\\b.vlmox", name: 5 },
  ]);
  assert.deepEqual(parseRecentFiles(text), [
    { path: "C:\\a.vlmox", name: "A", opened_at: "2025-01-01T00:00:00.000Z" },
    { path: "C:\\b.vlmox", name: "", opened_at: "" },
  ]);
});

test("the eleventh distinct file drops the oldest entry", () => {
  let list: RecentFile[] = [];
  for (let i = 1; i <= 11; i++) {
    list = withRecentFile(list, `C:\\p${i}.vlmox`, `P${i}`, at(`2025-12-04T07:05:${10 + i}.000Z`));
  }
  assert.equal(list.length, 10);
  assert.equal(list[0].path, "C:\\p11.vlmox");
  assert.equal(list[9].path, "C:\\p2.vlmox");
  assert.ok(!list.some((e) => e.path === "C:\\p1.vlmox"));
});

test("a file already in the list moves to the top with its new name and time, once", () => {
  const list = [entry("/a.vlmox", "A"), entry("/b.vlmox", "B"), entry("/c.vlmox", "C")];
  const next = withRecentFile(list, "/b.vlmox", "B nuevo", at("2026-01-02T03:04:05.678Z"));
  assert.deepEqual(next, [
    { path: "/b.vlmox", name: "B nuevo", opened_at: "2026-01-02T03:04:05.678Z" },
    entry("/a.vlmox", "A"),
    entry("/c.vlmox", "C"),
  ]);
  assert.equal(list.length, 3, "the list it was given is left as it was");
  assert.equal(list[1].name, "B");
});

test("paths compare as exact text: letter case and separators make different entries", () => {
  let list = withRecentFile([], "C:\\Proyectos\\A.vlmox", "A", at("2025-01-01T00:00:00.000Z"));
  list = withRecentFile(list, "C:\\proyectos\\a.vlmox", "a", at("2025-01-01T00:00:01.000Z"));
  list = withRecentFile(list, "C:/Proyectos/A.vlmox", "A2", at("2025-01-01T00:00:02.000Z"));
  assert.deepEqual(
    list.map((e) => e.path),
    ["C:/Proyectos/A.vlmox", "C:\\proyectos\\a.vlmox", "C:\\Proyectos\\A.vlmox"],
  );
  assert.deepEqual(
    withoutRecentFile(list, "C:\\proyectos\\a.vlmox").map((e) => e.path),
    ["C:/Proyectos/A.vlmox", "C:\\Proyectos\\A.vlmox"],
  );
});

test("the time of an entry is ISO 8601 in UTC with milliseconds", () => {
  const [first] = withRecentFile([], "/x.vlmox", "X", at("2025-12-04T07:05:03.120Z"));
  assert.equal(first.opened_at, "2025-12-04T07:05:03.120Z");
});

test("file names and project names taken from paths", () => {
  const cases: [string, string, string][] = [
    ["C:\\Users\\ana\\Etiquetas.vlmox", "Etiquetas.vlmox", "Etiquetas"],
    ["/home/ana/Impresión final.vlmox", "Impresión final.vlmox", "Impresión final"],
    ["D:\\mixto/carpeta\\Rifas.VLMOX", "Rifas.VLMOX", "Rifas"],
    ["/tmp/doble.vlmox.vlmox", "doble.vlmox.vlmox", "doble.vlmox"],
    ["/tmp/notas.txt", "notas.txt", "notas.txt"],
    ["sin-carpeta.vlmox", "sin-carpeta.vlmox", "sin-carpeta"],
    ["/tmp/.vlmox", ".vlmox", "Sin título"],
  ];
  for (const [path, file, name] of cases) {
    assert.equal(fileNameOfPath(path), file, path);
    assert.equal(projectNameFromPath(path), name, path);
  }
});

test("a record's own name, or nothing", () => {
  const cases: [unknown, string][] = [
    [{ name: "Rifas" }, "Rifas"],
    [{ name: "" }, ""],
    [{ labels: [] }, ""],
    [{ name: 12 }, ""],
    [null, ""],
    ["Rifas", ""],
  ];
  for (const [record, name] of cases) assert.equal(recordName(record), name);
});

test("a project file's text parses with or without a byte-order mark; anything else throws", () => {
  assert.deepEqual(parseProjectText('\uFEFF{"v":2,"name":"Ñandú"}'), { v: 2, name: "Ñandú" });
  assert.deepEqual(parseProjectText('{"v":2}'), { v: 2 });
  for (const text of ["", "no es json", '{"v":2', "\uFEFF\uFEFF{}"]) {
    assert.throws(() => parseProjectText(text), SyntaxError, JSON.stringify(text));
    // The user reads Spanish first; the parser's English words may only follow in parentheses.
    assert.throws(
      () => parseProjectText(text),
      (e: Error) => e.message.startsWith(NOT_JSON_TEXT + " (") && e.message.endsWith(")"),
      JSON.stringify(text),
    );
  }
});

test("local times are shown day/month/year, 24-hour, with two digits each", () => {
  const cases: [Date, string][] = [
    [new Date(2025, 11, 4, 7, 5, 3), "04/12/25, 07:05"],
    [new Date(2026, 0, 31, 0, 0, 59), "31/01/26, 00:00"],
    [new Date(2000, 5, 9, 23, 59), "09/06/00, 23:59"],
    [new Date(2031, 9, 15, 13, 7), "15/10/31, 13:07"],
  ];
  for (const [date, shown] of cases) assert.equal(formatLocalDateTime(date), shown);
});

test("an entry's detail is its file name and local time; an unreadable time is left out", () => {
  const stamp = new Date(2025, 11, 4, 7, 5, 3, 120).toISOString();
  const cases: [string, string, { file: string; time: string }][] = [
    ["C:\\a\\Rifas.vlmox", stamp, { file: "Rifas.vlmox", time: "04/12/25, 07:05" }],
    ["/a/Rifas.vlmox", "ayer", { file: "Rifas.vlmox", time: "" }],
    ["/a/Rifas.vlmox", "", { file: "Rifas.vlmox", time: "" }],
  ];
  for (const [path, openedAt, detail] of cases) {
    assert.deepEqual(recentEntryDetail(entry(path, "R", openedAt)), detail, openedAt);
  }
});

test("export downloads are named after the project", () => {
  const cases: [string, string][] = [
    ["Sin título", "Sin título.numprj"],
    ["Etiquetas Agosto 2026", "Etiquetas Agosto 2026.numprj"],
    ["", "proyecto.numprj"],
    ["   ", "proyecto.numprj"],
    ['Rifas 1/2: "mesa" <A>', "Rifas 1_2_ _mesa_ _A_.numprj"],
    ["a\\b*c?d|e\tf", "a_b_c_d_e_f.numprj"],
    [".oculto", "_oculto.numprj"],
    ["..", "__.numprj"],
  ];
  for (const [name, file] of cases) assert.equal(exportFileName(name), file, name);
});

test("failure texts: a host's text as it is, an error's message", () => {
  assert.equal(
    errorText("Error al leer '/x': No such file or directory (os error 2)"),
    "Error al leer '/x': No such file or directory (os error 2)",
  );
  assert.equal(errorText(new SyntaxError("Unexpected token")), "Unexpected token");
  assert.equal(errorText(42), "42");
});

test("a failed save says why, in the user's words", () => {
  const cases: [unknown, string][] = [
    [
      "Error al guardar '/media/usb/Rifa.vlmox': no queda espacio en el disco (No space left on device, os error 28)",
      "⚠ error al guardar: no queda espacio en el disco",
    ],
    [
      "Error al guardar: no hay permiso para usar el archivo (Permission denied, os error 13)",
      "⚠ error al guardar: no hay permiso para usar el archivo",
    ],
    [
      "Error al guardar '/a/b.vlmox': el proyecto pesa más de 512 MB, el máximo de un archivo de proyecto",
      "⚠ error al guardar: el proyecto pesa más de 512 MB, el máximo de un archivo de proyecto",
    ],
    ["ruta de archivo no válida", "⚠ error al guardar: ruta de archivo no válida"],
    [new Error("se cortó el puente"), "⚠ error al guardar: se cortó el puente"],
    ["", "⚠ error al guardar"],
  ];
  for (const [error, text] of cases) assert.equal(saveFailedText(error), text, String(error));
});
