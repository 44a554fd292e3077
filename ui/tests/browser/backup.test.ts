// The backup copy of a design larger than the persistent store takes: kept in the data folder
// through the host, offered back after a restart, never replaced by an older copy, and said in the
// status bar when it cannot be kept.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App } from "./harness.ts";

after(shutdown);

/** A text list long enough that the record is past what the store takes (2,000,000 characters). */
const LONG_LIST = "línea\n".repeat(400_000);

const DISK_FULL =
  "No se pudo guardar la copia de respaldo: no queda espacio en el disco " +
  "(No space left on device, os error 28)";

/** The host's data folder: the copy it holds, how each write answers, and what was asked. */
interface DataFolder {
  copy: string | null;
  writes: string[];
  removals: number;
  /** The next write fails with this text, when set. */
  failWith: string | null;
  /** Writes answer after this many ms. */
  delayMs: number;
  /** The parts of the copy being written in parts. */
  parts?: string[];
}

async function start(folder: DataFolder, promptAnswers: string[] = []): Promise<App> {
  const app = await openApp({
    promptAnswers,
    host: {
      backup_write: async ({ content }) => {
        await new Promise((r) => setTimeout(r, folder.delayMs));
        if (folder.failWith) throw folder.failWith;
        folder.writes.push(String(content));
        folder.copy = String(content);
        return null;
      },
      // A copy of more than two parts: started here, then carried on like a project file's write.
      backup_write_start: () => {
        folder.parts = [];
        return "w1";
      },
      project_write_part: ({ text }) => {
        folder.parts!.push(String(text));
        return null;
      },
      project_write_finish: () => {
        folder.copy = folder.parts!.join("");
        folder.writes.push(folder.copy);
        return null;
      },
      backup_read: () => folder.copy,
      backup_remove: () => {
        folder.removals++;
        folder.copy = null;
        return null;
      },
      project_save_dialog: () => "/home/ana/Lista.vlmox",
      project_save_file: () => null,
    },
  });
  await app.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return app;
}

const newFolder = (): DataFolder => ({
  copy: null,
  writes: [],
  removals: 0,
  failWith: null,
  delayMs: 0,
});

const run = (app: App, expression: string) => app.page.evaluate(expression);
const stored = (app: App) =>
  app.page.evaluate(() => ({
    copy: localStorage.getItem("velumo_autosave"),
    inFile: localStorage.getItem("velumo_autosave_file"),
    held: localStorage.getItem("velumo_autosave_held"),
  }));
const warning = (app: App) =>
  app.page.evaluate(() => {
    const el = document.getElementById("st-backup")!;
    return { shown: !el.hidden, text: el.textContent, reason: el.title };
  });

test("a copy too large for the store goes to the data folder and is offered back whole, even after a change", async () => {
  const folder = newFolder();
  const app = await start(folder);
  try {
    await run(app, `addLabel("text"); setLabelField(1, "varData", ${JSON.stringify(LONG_LIST)})`);
    await app.page.waitForFunction(() => localStorage.getItem("velumo_autosave_file") === "1");
    assert.equal((await stored(app)).copy, null, "no older copy is left in the store");
    assert.equal(JSON.parse(folder.copy!).labels[0].varData, LONG_LIST);
    assert.equal((await warning(app)).shown, false);

    // A restart: the page starts anew with the store and the data folder as they were.
    await app.page.reload({ waitUntil: "load" });
    await app.page.waitForSelector("#recover-unsaved");
    assert.match(
      (await run(app, `document.getElementById("recover-bar").textContent`)) as string,
      /1 etiqueta/,
    );
    // A change made before answering keeps a copy of its own, in place of the offered one.
    await run(app, `addLabel("num")`);
    await app.page.waitForFunction(() =>
      (localStorage.getItem("velumo_autosave") ?? "").includes('"type":"num"'),
    );
    await app.page.click("#recover-unsaved");
    await app.page.waitForFunction(
      () => (window as unknown as { labels: { type: string }[] }).labels[0]?.type === "text",
    );
    assert.equal(await run(app, "labels.length"), 1);
    assert.equal(await run(app, "labels[0].varData === " + JSON.stringify(LONG_LIST)), true);
  } finally {
    await app.close();
  }
});

test("a copy longer than two parts goes to the data folder in parts and is offered back whole", async () => {
  const folder = newFolder();
  const app = await start(folder);
  try {
    const huge = "Peña ".repeat(1_800_000);
    await run(app, `addLabel("text"); setLabelField(1, "varData", ${JSON.stringify(huge)})`);
    await app.page.waitForFunction(() => localStorage.getItem("velumo_autosave_file") === "1");
    assert.equal(JSON.parse(folder.copy!).labels[0].varData, huge);
    assert.ok(folder.parts!.length >= 3);
    assert.ok(
      app.calls.every((c) => c.command !== "backup_write"),
      "no call carries it whole",
    );
    await app.page.reload({ waitUntil: "load" });
    await app.page.waitForSelector("#recover-unsaved");
    await app.page.click("#recover-unsaved");
    await app.page.waitForFunction(
      () => (window as unknown as { labels: unknown[] }).labels.length === 1,
    );
    assert.equal(await run(app, "labels[0].varData === " + JSON.stringify(huge)), true);
  } finally {
    await app.close();
  }
});

test("an older copy's late answer never replaces a newer copy in the store", async () => {
  const folder = newFolder();
  const app = await start(folder);
  try {
    // Longer than the copy of the next change waits for the changes to settle (1.5 s).
    folder.delayMs = 3000;
    await run(app, `addLabel("text"); setLabelField(1, "varData", ${JSON.stringify(LONG_LIST)})`);
    while (!app.calls.some((c) => c.command === "backup_write")) {
      await new Promise((r) => setTimeout(r, 20));
    }
    // While the large copy is on its way, the list is cut short: this copy fits the store.
    await run(app, `setLabelField(1, "varData", "uno\\ndos")`);
    await app.page.waitForFunction(() =>
      (localStorage.getItem("velumo_autosave") ?? "").includes('"varData":"uno\\ndos"'),
    );
    assert.equal(folder.writes.length, 0, "the large copy had not answered yet");
    while (folder.writes.length === 0) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, 200));
    const after = await stored(app);
    assert.equal(after.inFile, null, "the store still names its own copy");
    assert.equal(JSON.parse(after.copy!).labels[0].varData, "uno\ndos");
    assert.ok(folder.removals >= 1, "the data folder's copy is let go");
  } finally {
    await app.close();
  }
});

test("a copy that cannot be kept is said in the status bar until the design is saved", async () => {
  const folder = newFolder();
  const app = await start(folder, ["Lista"]);
  try {
    folder.failWith = DISK_FULL;
    await run(app, `addLabel("text"); setLabelField(1, "varData", ${JSON.stringify(LONG_LIST)})`);
    await app.page.waitForFunction(() => !document.getElementById("st-backup")!.hidden);
    assert.deepEqual(await warning(app), {
      shown: true,
      text: "⚠ sin copia de respaldo: guardá el diseño para no perderlo",
      reason: DISK_FULL,
    });
    assert.deepEqual(await app.alerts(), []);
    assert.deepEqual(await stored(app), { copy: null, inFile: null, held: null });
    // Still so after another change whose copy fails too.
    await run(app, `setLabelField(1, "fontSize", 30)`);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await warning(app)).shown, true);

    await run(app, "saveProjectLocal()");
    assert.equal(await run(app, "currentFilePath"), "/home/ana/Lista.vlmox");
    assert.equal((await warning(app)).shown, false);
  } finally {
    await app.close();
  }
});
