// Project files in the designer with a scripted host: saving, opening, the recent files list, the
// projects manager, and export files written and read back.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp, shutdown, type OpenOptions } from "./harness.ts";

after(shutdown);

const NAME_PROMPT = "Ponele un nombre al proyecto antes de guardar:";
const missing = (path: string) => `Error al leer '${path}': No such file or directory (os error 2)`;

type Win = {
  labels: { id: number; name: string }[];
  canvasW: number;
  currentProjectName: string;
  currentFilePath: string | null;
  saveProjectLocal(): Promise<void>;
  desktopOpenFileDialog(): Promise<void>;
  loadDesktopFile(path: string, name: string): Promise<void>;
  recentFilesGet(): { path: string; name: string; opened_at: string }[];
  recentFilesPush(path: string, name: string): void;
  openProjectsModal(): void;
  applyProjectData(record: unknown): Promise<void>;
};

/** A project record with one number label per id. */
const record = (name: string | undefined, ids: number[], canvasW = 378) => ({
  v: 2,
  ...(name === undefined ? {} : { name }),
  labels: ids.map((id) => ({ id, type: "num", name: "Número " + id, x: 10 * id, y: 20 })),
  canvasW,
  canvasH: 567,
  bgDataURL: null,
  ts: 1765800000000,
});

/** Bytes per part of a large file in these tests: small, so that a record takes many parts. */
const PART_BYTES = 97;

/**
 * The part of `bytes` from `offset` the host answers: at most PART_BYTES, never ending inside a
 * UTF-8 character.
 */
function partOf(bytes: Buffer, offset: number) {
  let end = Math.min(bytes.length, offset + PART_BYTES);
  while (end < bytes.length && (bytes[end] & 0xc0) === 0x80) end--;
  return {
    text: bytes.subarray(offset, end).toString("utf8"),
    next: String(end),
    size: String(bytes.length),
  };
}

/**
 * A disk of project files behind scripted file commands. Dialog answers are taken in order (null
 * cancels); a path in `failWrites` cannot be written; a path in `large` is answered by its size and
 * read in parts, as the host does with large files.
 */
function scriptedDisk(files: Record<string, string> = {}) {
  const disk = new Map(Object.entries(files));
  const saveAnswers: (string | null)[] = [];
  const openAnswers: (string | null)[] = [];
  const failWrites = new Set<string>();
  const large = new Set<string>();
  const writes = new Map<string, { path: string; parts: string[]; finished?: boolean }>();
  const openWrites = new Set<string>();
  const sizeOf = (path: string) => String(Buffer.byteLength(disk.get(path)!, "utf8"));
  const host: OpenOptions["host"] = {
    project_save_dialog: ({ content }) => {
      const path = saveAnswers.shift() ?? null;
      if (path === null) return null;
      if (failWrites.has(path)) {
        throw "Error al guardar: no hay permiso para usar el archivo (Permission denied, os error 13)";
      }
      disk.set(path, String(content));
      return path;
    },
    project_save_file: ({ path, content }) => {
      if (failWrites.has(String(path))) {
        throw `Error al guardar '${path}': no hay permiso para usar el archivo (Permission denied, os error 13)`;
      }
      disk.set(String(path), String(content));
      return null;
    },
    project_open_dialog: () => {
      const path = openAnswers.shift() ?? null;
      if (path === null) return null;
      const content = disk.get(path);
      if (content === undefined) throw "Error al leer: No such file or directory (os error 2)";
      return large.has(path) ? { path, size: sizeOf(path) } : { path, content };
    },
    project_open_file: ({ path }) => {
      const content = disk.get(String(path));
      if (content === undefined) throw missing(String(path));
      return large.has(String(path)) ? { size: sizeOf(String(path)) } : content;
    },
    // As the host: a new write of a file ends any older one of it still open.
    project_write_start: ({ path }) => {
      for (const open of openWrites) {
        if (writes.get(open)!.path === String(path)) openWrites.delete(open);
      }
      const id = "w" + (writes.size + 1);
      writes.set(id, { path: String(path), parts: [] });
      openWrites.add(id);
      return id;
    },
    project_write_part: ({ write, text }) => {
      if (!openWrites.has(String(write))) throw `La escritura ${write} no existe o ya terminó`;
      writes.get(String(write))!.parts.push(String(text));
      return null;
    },
    project_write_finish: ({ write }) => {
      if (!openWrites.delete(String(write))) throw `La escritura ${write} no existe o ya terminó`;
      const finished = writes.get(String(write))!;
      finished.finished = true;
      disk.set(finished.path, finished.parts.join(""));
      return null;
    },
    project_read_part: ({ path, offset }) => {
      const content = disk.get(String(path));
      if (content === undefined) throw missing(String(path));
      return partOf(Buffer.from(content, "utf8"), Number(offset));
    },
  };
  return { disk, host, saveAnswers, openAnswers, failWrites, large, writes };
}

/** The parts of the screen and state this file checks. */
const screen = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as Win;
    const save = document.getElementById("st-save")!;
    return {
      name: w.currentProjectName,
      file: w.currentFilePath,
      labelIds: w.labels.map((l) => l.id),
      canvasW: w.canvasW,
      badge: document.getElementById("st-project-badge")!.textContent,
      field: (document.getElementById("project-name-input") as HTMLInputElement).value,
      save: save.textContent,
      saveClass: save.className,
      info: document.getElementById("st-info")!.textContent,
      modalOpen: document.getElementById("projects-modal")!.classList.contains("open"),
      recent: w.recentFilesGet().map((e) => [e.path, e.name]),
    };
  });

const fileCalls = (calls: { command: string }[]) =>
  calls.filter((c) => c.command.startsWith("project_")).map((c) => c.command);

/** Waits until the host has been asked for `n` file commands (their answers may be pending). */
async function waitForCalls(calls: { command: string }[], n: number): Promise<void> {
  const count = () => fileCalls(calls).length;
  for (let i = 0; i < 400 && count() < n; i++) await new Promise((r) => setTimeout(r, 25));
  assert.equal(count(), n);
}

const apply = (page: Page, rec: unknown) =>
  page.evaluate((r) => (window as unknown as Win).applyProjectData(r), rec);

test("a first save asks only for the file; a design with a file but no name is asked for one", async () => {
  const { host, disk, openAnswers } = scriptedDisk({
    "/p/sin-nombre.vlmox": JSON.stringify(record("Sin título", [1])),
  });
  let app = await openApp({ host });
  try {
    const before = await screen(app.page);
    await apply(app.page, record(undefined, [1]));
    // No file yet: the save dialog is the one question, and closing it saves nothing.
    await app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());
    assert.deepEqual(app.prompts, []);
    assert.deepEqual(fileCalls(app.calls), ["project_save_dialog"]);
    const dialog = app.calls.find((c) => c.command === "project_save_dialog")!;
    assert.equal(dialog.args.defaultName, "Sin título");
    assert.equal(disk.size, 1);
    const after = await screen(app.page);
    assert.deepEqual([after.name, after.badge, after.file], ["Sin título", "📄 Sin título", null]);
    assert.deepEqual([after.save, after.saveClass], [before.save, before.saveClass]);
    assert.deepEqual(after.recent, []);
  } finally {
    await app.close();
  }

  // A file without a name of its own: no dialog will ask, so the name is asked for; a cancelled or
  // blank answer saves nothing.
  app = await openApp({ host, promptAnswers: [null, "   "] });
  try {
    openAnswers.push("/p/sin-nombre.vlmox");
    await app.page.evaluate(() => (window as unknown as Win).desktopOpenFileDialog());
    const written = disk.get("/p/sin-nombre.vlmox");
    for (let i = 0; i < 2; i++) {
      await app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());
    }
    assert.deepEqual(app.prompts, [NAME_PROMPT, NAME_PROMPT]);
    assert.deepEqual(fileCalls(app.calls), ["project_open_dialog"]);
    assert.equal(disk.get("/p/sin-nombre.vlmox"), written);
    const after = await screen(app.page);
    assert.deepEqual([after.name, after.file], ["Sin título", "/p/sin-nombre.vlmox"]);
  } finally {
    await app.close();
  }
});

test("the first save writes through the dialog, named after the file; a renamed design overwrites its file without a dialog", async () => {
  const { host, disk, saveAnswers } = scriptedDisk();
  saveAnswers.push("C:\\Proyectos\\Rifas.vlmox");
  const app = await openApp({ host });
  try {
    await apply(app.page, record(undefined, [1, 2]));
    await app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());

    const first = app.calls.find((c) => c.command === "project_save_dialog")!;
    assert.equal(first.args.defaultName, "Sin título");
    // The file chosen names the design, inside the file too.
    const written = disk.get("C:\\Proyectos\\Rifas.vlmox")!;
    assert.deepEqual(fileCalls(app.calls), ["project_save_dialog", "project_save_file"]);
    assert.equal(app.calls[app.calls.length - 1].args.content, written);
    assert.equal(written, JSON.stringify(JSON.parse(written)), "compact JSON");
    const saved = JSON.parse(written);
    assert.equal(saved.name, "Rifas");
    assert.deepEqual(
      saved.labels.map((l: { id: number }) => l.id),
      [1, 2],
    );
    let s = await screen(app.page);
    assert.equal(s.file, "C:\\Proyectos\\Rifas.vlmox");
    assert.equal(s.name, "Rifas");
    assert.equal(s.badge, "📄 Rifas");
    assert.equal(s.field, "Rifas");
    assert.deepEqual([s.save, s.saveClass], ['💾 "Rifas" guardado', "cloud-saved"]);
    assert.equal(s.info, "Guardado: Rifas");
    assert.deepEqual(s.recent, [["C:\\Proyectos\\Rifas.vlmox", "Rifas"]]);

    // A new name typed in the projects manager is saved into the same file, without questions.
    await app.page.evaluate(() => (window as unknown as Win).openProjectsModal());
    await app.page.fill("#project-name-input", "Rifas de agosto");
    await app.page.keyboard.press("Control+s");
    await app.page.waitForFunction(() =>
      document.getElementById("st-info")!.textContent!.includes("agosto"),
    );
    assert.deepEqual(fileCalls(app.calls), [
      "project_save_dialog",
      "project_save_file",
      "project_save_file",
    ]);
    assert.equal(app.calls[app.calls.length - 1].args.path, "C:\\Proyectos\\Rifas.vlmox");
    assert.equal(JSON.parse(disk.get("C:\\Proyectos\\Rifas.vlmox")!).name, "Rifas de agosto");
    assert.equal(app.prompts.length, 0);
    s = await screen(app.page);
    assert.equal(s.badge, "📄 Rifas de agosto");
    assert.deepEqual([s.save, s.saveClass], ['💾 "Rifas de agosto" guardado', "cloud-saved"]);
    assert.deepEqual(s.recent, [["C:\\Proyectos\\Rifas.vlmox", "Rifas de agosto"]]);
    assert.equal(await app.page.locator("#project-list .project-row").count(), 1);
  } finally {
    await app.close();
  }
});

test("a cancelled save dialog keeps the name but writes nothing and leaves the status bar", async () => {
  const { host, disk, saveAnswers } = scriptedDisk();
  saveAnswers.push(null);
  const app = await openApp({ host });
  try {
    const before = await screen(app.page);
    // A name typed in the projects manager: no question asks for one.
    await app.page.evaluate(() => (window as unknown as Win).openProjectsModal());
    await app.page.fill("#project-name-input", "Etiquetas");
    await app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());
    const s = await screen(app.page);
    assert.equal(disk.size, 0);
    assert.deepEqual([s.name, s.badge, s.file], ["Etiquetas", "📄 Etiquetas", null]);
    assert.deepEqual([s.save, s.info], [before.save, before.info]);
    assert.deepEqual(s.recent, []);
  } finally {
    await app.close();
  }
});

test("a failed write shows the error and why in the save field only; the current file stays what it was", async () => {
  const { host, saveAnswers, failWrites } = scriptedDisk();
  saveAnswers.push("/solo-lectura/A.vlmox", "/docs/A.vlmox");
  failWrites.add("/solo-lectura/A.vlmox");
  const app = await openApp({ host });
  try {
    const save = () => app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());
    await save();
    let s = await screen(app.page);
    const denied = "⚠ error al guardar: no hay permiso para usar el archivo";
    assert.deepEqual([s.save, s.saveClass, s.file], [denied, "cloud-error", null]);
    assert.deepEqual(s.recent, []);

    await save();
    assert.equal((await screen(app.page)).file, "/docs/A.vlmox");
    failWrites.add("/docs/A.vlmox");
    await save();
    s = await screen(app.page);
    assert.deepEqual([s.save, s.saveClass, s.file], [denied, "cloud-error", "/docs/A.vlmox"]);
    assert.deepEqual(await app.alerts(), []);
  } finally {
    await app.close();
  }
});

test("the eleventh file drops the oldest entry; reopening an entry moves it to the top", async () => {
  const files: Record<string, string> = {};
  for (let i = 1; i <= 11; i++) files[`/p/${i}.vlmox`] = JSON.stringify(record(`P${i}`, [i]));
  const { host } = scriptedDisk(files);
  const app = await openApp({ host });
  try {
    await app.page.evaluate(() => {
      for (let i = 1; i <= 11; i++)
        (window as unknown as Win).recentFilesPush(`/p/${i}.vlmox`, `P${i}`);
    });
    let recent = (await screen(app.page)).recent;
    assert.equal(recent.length, 10);
    assert.deepEqual(recent[0], ["/p/11.vlmox", "P11"]);
    assert.deepEqual(recent[9], ["/p/2.vlmox", "P2"]);

    const oldStamp = await app.page.evaluate(
      () =>
        (window as unknown as Win).recentFilesGet().find((e) => e.path === "/p/5.vlmox")!.opened_at,
    );
    await app.page.evaluate(() => (window as unknown as Win).openProjectsModal());
    const row = app.page.locator(".project-row", { hasText: "P5" });
    await row.getByRole("button", { name: "Cargar" }).click();
    await app.page.waitForFunction(
      () => (window as unknown as Win).currentFilePath === "/p/5.vlmox",
    );

    const entries = await app.page.evaluate(() => (window as unknown as Win).recentFilesGet());
    assert.equal(entries.length, 10);
    assert.equal(entries[0].path, "/p/5.vlmox");
    assert.equal(entries.filter((e) => e.path === "/p/5.vlmox").length, 1);
    assert.ok(entries[0].opened_at >= oldStamp);
    assert.match(entries[0].opened_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    recent = (await screen(app.page)).recent;
    assert.deepEqual(recent[1], ["/p/11.vlmox", "P11"]);
  } finally {
    await app.close();
  }
});

test("two paths that differ only in letter case are two entries", async () => {
  const { host, openAnswers } = scriptedDisk({
    "C:\\Docs\\Rifas.vlmox": JSON.stringify(record("Mayúsculas", [1])),
    "C:\\docs\\rifas.vlmox": JSON.stringify(record("minúsculas", [2])),
  });
  openAnswers.push("C:\\Docs\\Rifas.vlmox", "C:\\docs\\rifas.vlmox");
  const app = await openApp({ host });
  try {
    for (let i = 0; i < 2; i++) {
      await app.page.evaluate(() => (window as unknown as Win).desktopOpenFileDialog());
    }
    assert.deepEqual((await screen(app.page)).recent, [
      ["C:\\docs\\rifas.vlmox", "minúsculas"],
      ["C:\\Docs\\Rifas.vlmox", "Mayúsculas"],
    ]);
  } finally {
    await app.close();
  }
});

test("a record without a name takes the file name through the dialog and the entry's name from the list", async () => {
  const nameless = JSON.stringify(record(undefined, [3, 4], 500));
  const { host, openAnswers } = scriptedDisk({
    "C:\\Docs\\Etiquetas.vlmox": nameless,
    "/home/ana/otro.vlmox": nameless,
  });
  openAnswers.push("C:\\Docs\\Etiquetas.vlmox");
  const app = await openApp({ host });
  try {
    await app.page.evaluate(() => (window as unknown as Win).openProjectsModal());
    await app.page.getByRole("button", { name: "📂 Abrir archivo .vlmox…" }).click();
    await app.page.waitForFunction(() => (window as unknown as Win).currentFilePath !== null);
    let s = await screen(app.page);
    assert.deepEqual(
      [s.name, s.badge, s.field, s.file],
      ["Etiquetas", "📄 Etiquetas", "Etiquetas", "C:\\Docs\\Etiquetas.vlmox"],
    );
    assert.deepEqual([s.labelIds, s.canvasW], [[3, 4], 500]);
    assert.deepEqual([s.save, s.saveClass], ['💾 "Etiquetas" abierto', "cloud-saved"]);
    assert.equal(s.info, "Proyecto: Etiquetas");
    assert.equal(s.modalOpen, false);
    assert.deepEqual(s.recent, [["C:\\Docs\\Etiquetas.vlmox", "Etiquetas"]]);

    await app.page.evaluate(() =>
      (window as unknown as Win).loadDesktopFile("/home/ana/otro.vlmox", "Del listado"),
    );
    s = await screen(app.page);
    assert.deepEqual(
      [s.name, s.badge, s.file],
      ["Del listado", "📄 Del listado", "/home/ana/otro.vlmox"],
    );
    assert.deepEqual([s.save, s.saveClass], ['💾 "Del listado" cargado', "cloud-saved"]);
    assert.equal(s.info, "Proyecto: Del listado");
    assert.deepEqual(s.recent[0], ["/home/ana/otro.vlmox", "Del listado"]);
  } finally {
    await app.close();
  }
});

test("a failed load shows the host's error and removes the entry; the manager stays open", async () => {
  const stored = [
    { path: "/gone/Borrado.vlmox", name: "Borrado", opened_at: "2025-12-04T10:05:03.120Z" },
    { path: "/docs/Queda.vlmox", name: "Queda", opened_at: "2025-12-03T10:05:03.120Z" },
  ];
  const { host } = scriptedDisk({ "/docs/Queda.vlmox": JSON.stringify(record("Queda", [9])) });
  // The open design was never saved: letting it go is asked first.
  const app = await openApp({
    host,
    storage: { vl_recent_files: JSON.stringify(stored) },
    choiceAnswers: ["No guardar"],
  });
  try {
    await apply(app.page, record("Abierto", [1]));
    await app.page.evaluate(() => (window as unknown as Win).openProjectsModal());
    await app.page
      .locator(".project-row", { hasText: "Borrado" })
      .getByRole("button", { name: "Cargar" })
      .click();
    await app.page.waitForFunction(() => document.querySelectorAll(".project-row").length === 1);
    assert.deepEqual(await app.alerts(), [
      "Error al cargar el archivo: " + missing("/gone/Borrado.vlmox"),
    ]);
    const s = await screen(app.page);
    assert.deepEqual(s.recent, [["/docs/Queda.vlmox", "Queda"]]);
    assert.equal(s.modalOpen, true);
    assert.deepEqual([s.name, s.labelIds, s.file], ["Abierto", [1], null]);
  } finally {
    await app.close();
  }
});

test("a file that cannot be opened through the dialog leaves the design and the list as they were", async () => {
  const { host, openAnswers } = scriptedDisk({
    "/docs/roto.vlmox": "{ esto no es JSON",
    "/docs/lista.vlmox": '{"v":2,"labels":{"no":"es una lista"}}',
  });
  openAnswers.push("/docs/roto.vlmox", "/docs/lista.vlmox", "/docs/no-existe.vlmox", null);
  // The open design was never saved: letting it go is asked before every open.
  const app = await openApp({ host, choiceAnswers: Array(4).fill("No guardar") });
  try {
    await apply(app.page, record("Abierto", [1, 2]));
    const before = await screen(app.page);
    for (let i = 0; i < 4; i++) {
      await app.page.evaluate(() => (window as unknown as Win).desktopOpenFileDialog());
    }
    const alerts = await app.alerts();
    assert.equal(alerts.length, 3);
    for (const text of alerts) assert.ok(text.startsWith("Error al abrir archivo: "), text);
    assert.equal(
      alerts[2],
      "Error al abrir archivo: Error al leer: No such file or directory (os error 2)",
    );
    assert.deepEqual(await screen(app.page), before);
  } finally {
    await app.close();
  }
});

test("a load that finishes after a later one is dropped", async () => {
  let releaseSlow: () => void = () => undefined;
  const slowGate = new Promise<void>((resolve) => (releaseSlow = resolve));
  const { host } = scriptedDisk({ "/b.vlmox": JSON.stringify(record("Rápido", [2])) });
  const read = host!.project_open_file;
  host!.project_open_file = async (args) => {
    if (args.path === "/a.vlmox") {
      await slowGate;
      return JSON.stringify(record("Lento", [1]));
    }
    return read(args);
  };
  const app = await openApp({ host });
  try {
    await app.page.evaluate(() => {
      (window as unknown as Record<string, unknown>).__slow = (
        window as unknown as Win
      ).loadDesktopFile("/a.vlmox", "A");
    });
    await app.page.evaluate(() => (window as unknown as Win).loadDesktopFile("/b.vlmox", "B"));
    releaseSlow();
    await app.page.evaluate(() => (window as unknown as Record<string, unknown>).__slow);
    const s = await screen(app.page);
    assert.deepEqual([s.name, s.file, s.labelIds], ["Rápido", "/b.vlmox", [2]]);
  } finally {
    await app.close();
  }
});

/** Records every text the status bar's message field shows from now on. */
const watchStatusInfo = (page: Page) =>
  page.evaluate(() => {
    const shown: string[] = [];
    const info = document.getElementById("st-info")!;
    new MutationObserver(() => shown.push(info.textContent ?? "")).observe(info, {
      childList: true,
      characterData: true,
      subtree: true,
    });
    (window as unknown as { __infoShown: string[] }).__infoShown = shown;
  });

const statusInfoShown = (page: Page) =>
  page.evaluate(() => (window as unknown as { __infoShown: string[] }).__infoShown);

test("a large file is read in parts with its progress shown, and opens as its whole text would", async () => {
  // Names with two-, three- and four-byte characters, so that parts end next to them.
  const big = record("Grande ñandú", [1, 2, 3, 4, 5, 6, 7, 8]);
  big.labels.forEach((l, i) => (l.name = "Peña-€-😀 " + i));
  const text = JSON.stringify(big);
  const { host, openAnswers, large } = scriptedDisk({
    "/docs/grande.vlmox": text,
    "/docs/entero.vlmox": text,
  });
  large.add("/docs/grande.vlmox");
  openAnswers.push("/docs/grande.vlmox");
  // The design applied before the open was never saved: letting it go is asked first.
  const app = await openApp({ host, choiceAnswers: ["No guardar"] });
  try {
    await app.page.evaluate(() =>
      (window as unknown as Win).loadDesktopFile("/docs/entero.vlmox", "E"),
    );
    const whole = await screen(app.page);
    const wholeNames = await app.page.evaluate(() =>
      (window as unknown as Win).labels.map((l) => l.name),
    );
    await apply(app.page, record("Otro", [9]));
    await watchStatusInfo(app.page);
    app.calls.length = 0;
    await app.page.evaluate(() => (window as unknown as Win).desktopOpenFileDialog());
    assert.deepEqual(await app.alerts(), []);
    const opened = await screen(app.page);
    assert.deepEqual(
      { ...opened, recent: opened.recent.slice(0, 1), save: null },
      {
        ...whole,
        recent: [["/docs/grande.vlmox", "Grande ñandú"]],
        file: "/docs/grande.vlmox",
        save: null,
      },
    );
    assert.equal(opened.save, '💾 "Grande ñandú" abierto');
    assert.deepEqual(
      await app.page.evaluate(() => (window as unknown as Win).labels.map((l) => l.name)),
      wholeNames,
    );
    // Every byte read once, in order, part after part.
    const offsets = app.calls
      .filter((c) => c.command === "project_read_part")
      .map((c) => Number(c.args.offset));
    const bytes = Buffer.from(text, "utf8");
    const expected: number[] = [];
    for (let at = 0; at < bytes.length; at = Number(partOf(bytes, at).next)) expected.push(at);
    assert.ok(expected.length > 5);
    assert.deepEqual(offsets, expected);
    // The status bar moved with the reading, from 0 % to 100 %, and ends naming the project.
    const shown = await statusInfoShown(app.page);
    const percents = shown
      .map((t) => /^Abriendo proyecto… (\d+) %$/.exec(t)?.[1])
      .filter((p) => p !== undefined)
      .map(Number);
    assert.equal(percents[0], 0);
    assert.ok(percents.at(-1)! >= 90, shown.join(" | "));
    assert.ok(new Set(percents).size >= 4, shown.join(" | "));
    assert.deepEqual(
      percents,
      [...percents].sort((a, b) => a - b),
    );
    assert.deepEqual(shown.slice(-2), ["Preparando el proyecto…", "Proyecto: Grande ñandú"]);
  } finally {
    await app.close();
  }
});

test("a large file that is no project, or changes while read, leaves the design as it was", async () => {
  const good = JSON.stringify(record("Cambia", [1, 2, 3, 4, 5, 6]));
  const { host, openAnswers, large, disk } = scriptedDisk({
    "/docs/roto.vlmox": good.slice(0, -40) + "]]",
    "/docs/cambia.vlmox": good,
  });
  large.add("/docs/roto.vlmox");
  large.add("/docs/cambia.vlmox");
  const read = host!.project_read_part;
  host!.project_read_part = (args) => {
    // The file grows once its first part has been read.
    if (args.path === "/docs/cambia.vlmox" && args.offset !== "0") {
      disk.set("/docs/cambia.vlmox", good + "   ");
    }
    return read(args);
  };
  openAnswers.push("/docs/roto.vlmox", "/docs/cambia.vlmox");
  // The open design was never saved: letting it go is asked before every open.
  const app = await openApp({ host, choiceAnswers: Array(2).fill("No guardar") });
  try {
    await apply(app.page, record("Abierto", [1, 2]));
    const before = await screen(app.page);
    for (let i = 0; i < 2; i++) {
      await app.page.evaluate(() => (window as unknown as Win).desktopOpenFileDialog());
    }
    const alerts = await app.alerts();
    assert.equal(alerts.length, 2);
    assert.match(
      alerts[0],
      /^Error al abrir archivo: el archivo no es un proyecto de Velumo: su contenido no es JSON válido \(/,
    );
    assert.equal(alerts[1], "Error al abrir archivo: el archivo cambió mientras se leía");
    // The progress text is gone with the failed open.
    assert.deepEqual(await screen(app.page), { ...before, info: "" });
  } finally {
    await app.close();
  }
});

test("a large file still being read when another is loaded is dropped", async () => {
  const { host, large } = scriptedDisk({
    "/docs/lento.vlmox": JSON.stringify(record("Lento", [1, 2, 3, 4, 5])),
    "/docs/b.vlmox": JSON.stringify(record("Rápido", [7])),
  });
  large.add("/docs/lento.vlmox");
  let releaseSlow: () => void = () => undefined;
  const slowGate = new Promise<void>((resolve) => (releaseSlow = resolve));
  const read = host!.project_read_part;
  host!.project_read_part = async (args) => {
    if (args.offset !== "0") await slowGate;
    return read(args);
  };
  const app = await openApp({ host });
  try {
    await app.page.evaluate(() => {
      (window as unknown as Record<string, unknown>).__slow = (
        window as unknown as Win
      ).loadDesktopFile("/docs/lento.vlmox", "L");
    });
    await waitForCalls(app.calls, 3);
    await app.page.evaluate(() => (window as unknown as Win).loadDesktopFile("/docs/b.vlmox", "B"));
    releaseSlow();
    await app.page.evaluate(() => (window as unknown as Record<string, unknown>).__slow);
    const s = await screen(app.page);
    assert.deepEqual([s.name, s.labelIds, s.file], ["Rápido", [7], "/docs/b.vlmox"]);
    // The dropped read stopped at the part it was waiting for.
    const reads = app.calls.filter((c) => c.command === "project_read_part").length;
    assert.equal(reads, 2);
    assert.deepEqual(await app.alerts(), []);
  } finally {
    await app.close();
  }
});

test("a record of many megabytes is written in parts that never split a character", async () => {
  const { host, disk, writes } = scriptedDisk();
  const app = await openApp({ host });
  try {
    // 8.6 M UTF-16 units, past two parts, of characters outside the basic plane throughout, so
    // that some part boundary falls inside one; the two names shift every boundary by one.
    const text = "😀".repeat(4_300_000);
    for (const name of ["x", "xy"]) {
      const big = record(name, [1]);
      const path = `/docs/${name}.vlmox`;
      disk.set(path, JSON.stringify(big));
      await app.page.evaluate(
        ({ path, name }) => (window as unknown as Win).loadDesktopFile(path, name),
        { path, name },
      );
      await app.page.evaluate(
        (t) =>
          (
            window as unknown as { setLabelField(id: number, k: string, v: unknown): void }
          ).setLabelField(1, "name", t),
        text,
      );
      await app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());
      const saved = JSON.parse(disk.get(path)!);
      assert.equal(saved.labels[0].name, text);
      assert.equal(saved.name, name);
    }
    // The save of each edit (an autosave after its period may still be under way).
    const finished = [...writes.values()].filter((w) => w.finished);
    assert.ok(finished.length >= 2);
    for (const { parts } of finished) {
      assert.ok(parts.length >= 2);
      assert.ok(parts.every((p) => !p.includes("\ufffd")));
    }
    assert.ok(
      app.calls.every((c) => c.command !== "project_save_file"),
      "no record of this size goes in one call",
    );
  } finally {
    await app.close();
  }
});

test("a save and an autosave of a record in parts at once both reach the file", async () => {
  const { host, disk } = scriptedDisk();
  const app = await openApp({ host });
  try {
    const path = "/docs/dos.vlmox";
    disk.set(path, JSON.stringify(record("dos", [1])));
    await app.page.evaluate(
      (path) => (window as unknown as Win).loadDesktopFile(path, "dos"),
      path,
    );
    await app.page.evaluate((t) => {
      const w = window as unknown as { setLabelField(id: number, k: string, v: unknown): void };
      w.setLabelField(1, "name", t);
    }, "ñ".repeat(9_000_000));
    // The autosave of the edit is due while the save below is still sending its parts.
    const first = app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());
    await app.page.evaluate(() => (window as unknown as Win).saveProjectLocal());
    await first;
    assert.deepEqual(await app.alerts(), []);
    assert.doesNotMatch(String((await screen(app.page)).save), /error/);
    assert.equal(JSON.parse(disk.get(path)!).labels[0].name, "ñ".repeat(9_000_000));
  } finally {
    await app.close();
  }
});

test("while the open dialog is up, asking again shows no second dialog", async () => {
  let answer: (v: unknown) => void = () => undefined;
  const app = await openApp({
    host: { project_open_dialog: () => new Promise((resolve) => (answer = resolve)) },
  });
  try {
    await app.page.evaluate(() => {
      const w = window as unknown as Win & Record<string, unknown>;
      w.__first = w.desktopOpenFileDialog();
    });
    await app.page.evaluate(() => (window as unknown as Win).desktopOpenFileDialog());
    await waitForCalls(app.calls, 1);
    assert.deepEqual(fileCalls(app.calls), ["project_open_dialog"]);
    answer({ path: "/docs/Uno.vlmox", content: JSON.stringify(record("Uno", [1])) });
    await app.page.evaluate(() => (window as unknown as Record<string, unknown>).__first);
    assert.equal((await screen(app.page)).file, "/docs/Uno.vlmox");

    // Once it has closed, the next request shows the dialog again.
    answer = () => undefined;
    const again = app.page.evaluate(() => (window as unknown as Win).desktopOpenFileDialog());
    await waitForCalls(app.calls, 2);
    answer(null);
    await again;
    assert.deepEqual(fileCalls(app.calls), ["project_open_dialog", "project_open_dialog"]);
  } finally {
    await app.close();
  }
});

test("the projects manager lists entries as plain text with their file name and local time", async () => {
  const stored = [
    {
      path: "C:\\Proyectos\\<i>negrita<i>.vlmox",
      name: "<img src=x onerror=alert(1)>",
      opened_at: "2025-12-04T10:05:03.120Z",
    },
    { path: "/home/ana/Rifas.vlmox", name: "Rifas", opened_at: "2026-01-31T02:59:00.000Z" },
  ];
  const app = await openApp({
    host: scriptedDisk().host,
    storage: { vl_recent_files: JSON.stringify(stored) },
  });
  try {
    await app.page.evaluate(() => {
      (window as unknown as Win).currentFilePath = "/home/ana/Rifas.vlmox";
      (window as unknown as Win).openProjectsModal();
    });
    const rows = await app.page.$$eval(".project-row", (els) =>
      els.map((el) => ({
        name: el.querySelector(".project-row-name")!.textContent,
        tip: (el.querySelector(".project-row-name") as HTMLElement).title,
        detail: el.querySelector(".project-row-detail")!.textContent,
        buttons: [...el.querySelectorAll("button")].map((b) => [b.textContent, b.title]),
        images: el.querySelectorAll("img, i").length,
      })),
    );
    assert.deepEqual(rows, [
      {
        name: "<img src=x onerror=alert(1)>",
        tip: "C:\\Proyectos\\<i>negrita<i>.vlmox",
        detail: "<i>negrita<i>.vlmox · 04/12/25, 07:05",
        buttons: [
          ["Cargar", ""],
          ["✕", "Quitar de recientes"],
        ],
        images: 0,
      },
      {
        name: "Rifas",
        tip: "/home/ana/Rifas.vlmox",
        detail: "Rifas.vlmox · 30/01/26, 23:59",
        buttons: [
          ["Cargar", ""],
          ["✕", "Quitar de recientes"],
        ],
        images: 0,
      },
    ]);

    // Removing the current file's entry leaves the file current.
    await app.page
      .locator(".project-row", { hasText: "Rifas" })
      .getByRole("button", { name: "✕" })
      .click();
    let s = await screen(app.page);
    assert.deepEqual(s.recent, [
      ["C:\\Proyectos\\<i>negrita<i>.vlmox", "<img src=x onerror=alert(1)>"],
    ]);
    assert.equal(s.file, "/home/ana/Rifas.vlmox");
    await app.page.locator(".project-row").getByRole("button", { name: "✕" }).click();
    assert.deepEqual(
      await app.page.$eval("#project-list", (el) =>
        (el as HTMLElement).innerText.split("\n").filter(Boolean),
      ),
      [
        "📂 Abrir archivo .vlmox…",
        "No hay archivos recientes.",
        "Guarda tu primer proyecto con Ctrl+S.",
      ],
    );
    await app.page.getByRole("button", { name: "Cerrar" }).click();
    s = await screen(app.page);
    assert.equal(s.modalOpen, false);
    assert.deepEqual(await app.alerts(), []);
  } finally {
    await app.close();
  }
});

test("a stored recent list that does not parse is empty, and the next push replaces it", async () => {
  const app = await openApp({ storage: { vl_recent_files: "{roto" } });
  try {
    assert.deepEqual((await screen(app.page)).recent, []);
    await app.page.evaluate(() => (window as unknown as Win).recentFilesPush("/a.vlmox", "A"));
    const stored = await app.page.evaluate(() => localStorage.getItem("vl_recent_files")!);
    assert.deepEqual(
      JSON.parse(stored).map((e: { path: string; name: string }) => [e.path, e.name]),
      [["/a.vlmox", "A"]],
    );
  } finally {
    await app.close();
  }
});

test("importing the same export file twice works both times", async () => {
  // The design put in place each round was never saved: letting it go is asked first.
  const app = await openApp({ choiceAnswers: ["No guardar", "No guardar"] });
  try {
    const exported = JSON.stringify(record("Exportado", [5, 6]));
    const file = {
      name: "copia.numprj",
      mimeType: "application/json",
      buffer: Buffer.from(exported),
    };
    for (let round = 0; round < 2; round++) {
      await apply(app.page, record("Otro", [1]));
      await app.page.setInputFiles("#load-project", file);
      await app.page.waitForFunction(() => (window as unknown as Win).labels.length === 2);
      const s = await screen(app.page);
      assert.deepEqual([s.name, s.labelIds, s.info], ["Exportado", [5, 6], "Importado: Exportado"]);
      assert.equal(await app.page.inputValue("#load-project"), "");
    }
    // Without a name in the record the info field names the file.
    await app.page.setInputFiles("#load-project", {
      name: "sin-nombre.numprj",
      mimeType: "application/json",
      buffer: Buffer.from(JSON.stringify(record(undefined, [7]))),
    });
    await app.page.waitForFunction(() => (window as unknown as Win).labels[0]?.id === 7);
    assert.equal((await screen(app.page)).info, "Importado: sin-nombre.numprj");
    assert.deepEqual(await app.alerts(), []);
  } finally {
    await app.close();
  }
});

test("an export file that is not a project leaves the design unchanged", async () => {
  const app = await openApp({ choiceAnswers: ["No guardar", "No guardar"] });
  try {
    await apply(app.page, record("Abierto", [1, 2]));
    const before = await screen(app.page);
    const bad = [
      ["roto.numprj", "esto no es JSON"],
      ["lista.numprj", '{"labels":"no es una lista"}'],
    ];
    for (const [name, text] of bad) {
      await app.page.setInputFiles("#load-project", {
        name,
        mimeType: "application/json",
        buffer: Buffer.from(text),
      });
    }
    await app.page.waitForFunction(
      () => (window as unknown as { __alerts: string[] }).__alerts.length === 2,
    );
    for (const text of await app.alerts()) assert.ok(text.startsWith("Error al cargar: "), text);
    assert.deepEqual(await screen(app.page), before);
  } finally {
    await app.close();
  }
});

test("export offers the record as compact JSON named after the project", async () => {
  const app = await openApp();
  try {
    await apply(app.page, record(undefined, [1, 2]));
    for (const [name, file] of [
      ["Sin título", "Sin título.numprj"],
      ["Rifas: 1/2", "Rifas_ 1_2.numprj"],
    ]) {
      await app.page.evaluate((n) => ((window as unknown as Win).currentProjectName = n), name);
      const [download] = await Promise.all([
        app.page.waitForEvent("download"),
        app.page.getByRole("button", { name: "⬇ Exportar" }).click(),
      ]);
      assert.equal(download.suggestedFilename(), file);
      const chunks: Buffer[] = [];
      for await (const chunk of (await download.createReadStream())!) chunks.push(chunk as Buffer);
      const text = Buffer.concat(chunks).toString("utf8");
      assert.equal(text, JSON.stringify(JSON.parse(text)), "compact JSON");
      const exported = JSON.parse(text);
      assert.equal(exported.name, name);
      assert.deepEqual(
        exported.labels.map((l: { id: number }) => l.id),
        [1, 2],
      );
    }
    const s = await screen(app.page);
    assert.deepEqual([s.file, s.recent], [null, []]);
  } finally {
    await app.close();
  }
});
