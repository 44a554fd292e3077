// Autosave into the current project file and the backup copy, with a scripted host and the page's
// clock under the test's control.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App, type CommandHandler } from "./harness.ts";

after(shutdown);

const FILE_A = "/home/ana/proyectos/Rifa.vlmox";
const FILE_B = "/home/ana/proyectos/Otro.vlmox";

// A 1 × 1 PNG, a background picture that reaches nothing outside.
const PIXEL =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const record = (name: string, labels: object[] = []) =>
  JSON.stringify({ v: 2, name, labels, canvasW: 794, canvasH: 1123, bgDataURL: null, ts: 1 });

interface Options {
  files?: Record<string, string>;
  saveFile?: CommandHandler;
  service?: (args: Record<string, unknown>) => unknown;
  promptAnswers?: (string | null)[];
  saveDialogPath?: string;
  saveDialog?: CommandHandler;
}

/** The designer with a scripted host whose files are `files`; writes are kept in `app.calls`. */
async function start(options: Options = {}): Promise<App> {
  const files: Record<string, string> = {
    [FILE_A]: record("Rifa"),
    [FILE_B]: record("Otro"),
    ...options.files,
  };
  const app = await openApp({
    host: {
      get_hardware_id: () => "0123456789abcdef0123456789abcdef",
      project_open_file: (args) => {
        const text = files[String(args.path)];
        if (text === undefined) throw "Error al leer '" + args.path + "': No such file";
        return text;
      },
      project_save_file: options.saveFile ?? (() => null),
      project_save_dialog: options.saveDialog ?? (() => options.saveDialogPath ?? FILE_B),
      api_request: (args) =>
        options.service ? options.service(args) : { status: 503, body: { error: "Sin servicio" } },
    },
    promptAnswers: options.promptAnswers,
  });
  await app.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  // From here on the page's timers run only when the test moves its clock.
  const now = Date.now();
  await app.page.clock.install({ time: now });
  // Far enough ahead that a slow machine has not passed it by the time the pause is asked for.
  await app.page.clock.pauseAt(now + 60_000);
  return app;
}

const writes = (app: App) =>
  app.calls
    .filter((c) => c.command === "project_save_file")
    .map((c) => ({ path: c.args.path as string, record: JSON.parse(c.args.content as string) }));

const run = (app: App, expression: string) => app.page.evaluate(expression);

/** Moves the page's clock on and lets the writes it starts reach the host. */
async function advance(app: App, ms: number): Promise<void> {
  await app.page.clock.runFor(ms);
  // The scripted host answers through a binding: give its round trip time to finish.
  for (let i = 0; i < 5; i++)
    await app.page.evaluate(() => new Promise((r) => queueMicrotask(() => r(null))));
}

/** Names the design in the projects manager's name field, as the user types it. */
async function nameDesign(app: App, name: string): Promise<void> {
  await run(app, "openProjectsModal()");
  await app.page.fill("#project-name-input", name);
  await run(app, "closeProjectsModal()");
}

async function openFileA(app: App): Promise<void> {
  await run(app, `loadDesktopFile(${JSON.stringify(FILE_A)}, "Rifa")`);
  assert.equal(await run(app, "currentFilePath"), FILE_A);
}

function saveField(app: App) {
  return app.page.evaluate(() => {
    const el = document.getElementById("st-save")!;
    return { text: el.textContent, cls: [...el.classList].sort().join(" ") };
  });
}

test("ten changes within a second make one write, 1500 ms after the last, of the design then", async () => {
  const app = await start();
  try {
    await openFileA(app);
    for (let i = 0; i < 10; i++) {
      await run(app, `addLabel("num")`);
      await advance(app, 100);
    }
    // The last change was 100 ms ago.
    await advance(app, 1399);
    assert.deepEqual(writes(app), []);
    // Renamed without a trigger: the write takes the name as it is when it fires.
    await run(
      app,
      `document.getElementById("project-name-input").value = "Rifa final";
      document.getElementById("project-name-input").dispatchEvent(new Event("input", { bubbles: true }))`,
    );
    await advance(app, 1);
    const done = writes(app);
    assert.equal(done.length, 1);
    assert.equal(done[0].path, FILE_A);
    assert.equal(done[0].record.labels.length, 10);
    assert.equal(done[0].record.name, "Rifa final");
    await advance(app, 10_000);
    assert.equal(writes(app).length, 1);

    const field = await saveField(app);
    assert.match(field.text!, /^💾 guardado \d\d:\d\d$/);
    assert.equal(field.cls, "cloud-saved");
  } finally {
    await app.close();
  }
});

async function until(ready: () => Promise<boolean>, what: string): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
}

test("a design never saved to a file is not autosaved; its first save switches autosave on", async () => {
  const app = await start({ saveDialogPath: FILE_B });
  try {
    // Every kind of trigger, without a current file.
    await run(app, `addLabel("num")`);
    await run(app, `setLabelField(1, "prefix", "N-")`);
    await run(app, `resizeCanvas()`);
    await app.page.mouse.click(600, 400);
    await advance(app, 10_000);
    assert.deepEqual(writes(app), []);

    await nameDesign(app, "Rifa nueva");
    await run(app, "saveProjectLocal()");
    assert.equal(await run(app, "currentFilePath"), FILE_B);
    await run(app, `setLabelField(1, "prefix", "R-")`);
    await advance(app, 1500);
    const done = writes(app);
    assert.equal(done.length, 1);
    assert.equal(done[0].path, FILE_B);
    assert.equal(done[0].record.labels[0].prefix, "R-");
  } finally {
    await app.close();
  }
});

test("a change made while the first save's dialog is up reaches the chosen file through autosave", async () => {
  let app: App | null = null;
  app = await start({
    saveDialog: async () => {
      await app!.page.evaluate(`setLabelField(1, "prefix", "D-")`);
      return FILE_B;
    },
  });
  try {
    await run(app, `addLabel("num")`);
    await nameDesign(app, "Rifa nueva");
    await run(app, "saveProjectLocal()");
    assert.equal(await run(app, "currentFilePath"), FILE_B);
    assert.equal((await saveField(app)).text, "● cambios sin guardar");
    assert.deepEqual(writes(app), [], "the dialog wrote the design it was given");
    await advance(app, 1500);
    const done = writes(app);
    assert.equal(done.length, 1);
    assert.equal(done[0].path, FILE_B);
    assert.equal(done[0].record.labels[0].prefix, "D-");
  } finally {
    await app.close();
  }
});

test("a failed write shows the error and why in red and the next change tries again", async () => {
  let fail = true;
  const app = await start({
    saveFile: () => {
      if (fail) {
        throw `Error al guardar '${FILE_A}': no queda espacio en el disco (No space left on device, os error 28)`;
      }
      return null;
    },
  });
  try {
    await openFileA(app);
    await run(app, `addLabel("text")`);
    await advance(app, 1500);
    await until(async () => (await saveField(app)).cls === "cloud-error", "the error");
    assert.deepEqual(await saveField(app), {
      text: "⚠ error al guardar: no queda espacio en el disco",
      cls: "cloud-error",
    });
    // The design is untouched by the failure.
    assert.equal(await run(app, "labels.length"), 1);
    assert.deepEqual(await app.alerts(), []);

    fail = false;
    await run(app, `setLabelField(1, "varData", "uno\\ndos")`);
    await advance(app, 1500);
    await until(async () => (await saveField(app)).cls === "cloud-saved", "the saved state");
    assert.equal(writes(app).length, 2);
    assert.equal(writes(app)[1].record.labels[0].varData, "uno\ndos");
  } finally {
    await app.close();
  }
});

test("a pending autosave never writes into a file that stopped being current", async () => {
  // A new project keeps autosave's promise first: the file gets the change it was about to get,
  // then never anything of the new design. A sign-out drops the pending write.
  const cases: [string, string, string[][]][] = [
    [
      "new project",
      `(async () => {
         await newProject();
         document.getElementById("new-project-name").value = "Otra rifa";
         await confirmNewProject();
       })()`,
      [["num"]],
    ],
    ["sign-out", "doLogout()", []],
  ];
  for (const [what, leave, written] of cases) {
    const app = await start();
    try {
      await openFileA(app);
      await run(app, `addLabel("num")`);
      await advance(app, 1000);
      await run(app, leave);
      await run(app, `addLabel("qr")`);
      await app.page.mouse.click(600, 400);
      await advance(app, 10_000);
      assert.deepEqual(
        writes(app).map((w) => w.record.labels.map((lb: { type: string }) => lb.type)),
        written,
        what,
      );
      assert.ok(
        writes(app).every((w) => w.path === FILE_A),
        what,
      );
      assert.equal(await run(app, "currentFilePath"), null, what);
    } finally {
      await app.close();
    }
  }
});

test("after a save-as the file the design came from is not written again", async () => {
  const app = await start({
    service: (args) =>
      args.method === "POST" && args.path === "/api/projects"
        ? { status: 201, body: { project: { id: "p1", name: "Rifa (copia)" } } }
        : { status: 404, body: { error: "No encontrado" } },
  });
  try {
    await openFileA(app);
    await run(app, `addLabel("num")`);
    await run(app, "saveProjectAs()");
    await run(app, "confirmSaveAs()");
    assert.equal(await run(app, "currentProjectName"), "Rifa (copia)");
    await run(app, `addLabel("barcode")`);
    await run(app, `setLabelField(1, "prefix", "X")`);
    await advance(app, 10_000);
    assert.deepEqual(writes(app), []);
  } finally {
    await app.close();
  }
});

test("changes reach the backup copy once per autosave period; a store that refuses it is no error", async () => {
  const app = await start();
  try {
    // Every write of the copy is counted: ten changes within the period make one.
    await run(
      app,
      `window.__backupWrites = 0;
       const setItem = Storage.prototype.setItem;
       Storage.prototype.setItem = function (key, value) {
         if (key === "velumo_autosave") window.__backupWrites += 1;
         return setItem.call(this, key, value);
       }`,
    );
    await run(app, `addLabel("num")`);
    for (let i = 0; i < 10; i++) {
      await run(app, `setLabelField(1, "prefix", "A-" + ${i})`);
      await advance(app, 100);
    }
    assert.equal(await run(app, "__backupWrites"), 0, "nothing is written while changes come");
    await advance(app, 1500);
    assert.equal(await run(app, "__backupWrites"), 1);
    const backup = JSON.parse(
      (await run(app, `localStorage.getItem("velumo_autosave")`)) as string,
    );
    assert.equal(backup.v, 2);
    assert.equal(backup.labels[0].prefix, "A-9");

    // A store past its quota: the change stands, nothing is shown, and no outdated copy is left.
    await run(
      app,
      `Storage.prototype.setItem = function (key) {
         throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
       }`,
    );
    await run(app, `setLabelField(1, "prefix", "B-")`);
    await advance(app, 1500);
    assert.equal(await run(app, "labels[0].prefix"), "B-");
    assert.match((await run(app, `document.getElementById("lbl-1").textContent`)) as string, /^B-/);
    assert.equal(await run(app, `localStorage.getItem("velumo_autosave")`), null);
    assert.deepEqual(await app.alerts(), []);
  } finally {
    await app.close();
  }
});

test("each change of the design with a current file schedules an autosave", async () => {
  const app = await start();
  try {
    await openFileA(app);
    const triggers: [string, string][] = [
      ["a label added", `addLabel("num")`],
      ["a label duplicated", "duplicateLabel(1)"],
      ["a next series", "nextSerie(1)"],
      ["a label deleted", "deleteLabel(2)"],
      ["a property changed", `setLabelField(1, "suffix", "-A")`],
      ["the page resized", `applyCanvasPreset("148x210")`],
      [
        "a background picture loaded",
        `fetch(${JSON.stringify(PIXEL)}).then((r) => r.blob())
           .then((b) => loadImageFile(new File([b], "fondo.png", { type: "image/png" })))`,
      ],
      [
        "an export file imported",
        `(() => {
           const input = document.createElement("input");
           input.type = "file";
           const files = new DataTransfer();
           files.items.add(new File([${JSON.stringify(record("Importado", [{ id: 1, type: "num" }]))}],
             "x.numprj", { type: "application/json" }));
           input.files = files.files;
           return loadProject(input);
         })()`,
      ],
    ];
    for (const [what, change] of triggers) {
      const before = writes(app).length;
      await run(app, change);
      await advance(app, 1500);
      await until(async () => writes(app).length === before + 1, what);
    }
    assert.ok(writes(app).every((w) => w.path === FILE_A));

    // A label dragged with the mouse reaches the file when it is let go; a click that changes
    // nothing writes nothing.
    await run(app, "selectLabel(null)");
    const box = (await app.page.locator("#lbl-1").boundingBox())!;
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await app.page.mouse.move(x, y);
    await app.page.mouse.down();
    await app.page.mouse.move(x + 30, y + 20, { steps: 3 });
    await app.page.mouse.up();
    await advance(app, 1500);
    await until(async () => writes(app).length === triggers.length + 1, "a mouse drag");
    assert.notDeepEqual(
      [writes(app).at(-1)!.record.labels[0].x, writes(app).at(-1)!.record.labels[0].y],
      [writes(app).at(-2)!.record.labels[0].x, writes(app).at(-2)!.record.labels[0].y],
      "the file holds the dragged position",
    );
    await app.page.mouse.click(x + 30, y + 20);
    await advance(app, 5000);
    assert.equal(writes(app).length, triggers.length + 1, "a click alone");
    await run(app, "deleteLabel(labels[0].id)");
    await advance(app, 1500);
    await until(async () => writes(app).length === triggers.length + 2, "the last delete");
    assert.equal(await run(app, "labels.length"), 0);
  } finally {
    await app.close();
  }
});

test("moves by keyboard, undo and redo reach the file like any other change", async () => {
  const app = await start({
    files: { [FILE_A]: record("Rifa", [{ id: 1, type: "num", name: "N", x: 40, y: 40 }]) },
  });
  try {
    await openFileA(app);
    await run(app, "selectLabel(1)");
    const cases: [string, () => Promise<unknown>][] = [
      ["Shift+ArrowRight", () => app.page.keyboard.press("Shift+ArrowRight")],
      ["ArrowDown", () => app.page.keyboard.press("ArrowDown")],
      ["undo", () => run(app, "undo(); undo()")],
      ["redo", () => run(app, "redo()")],
    ];
    const positions: [number, number][] = [];
    for (const [what, change] of cases) {
      const before = writes(app).length;
      await change();
      await advance(app, 1500);
      await until(async () => writes(app).length === before + 1, what);
      const written = writes(app).at(-1)!.record.labels[0] as { x: number; y: number };
      // The file holds the design as it is after the change.
      assert.deepEqual(written, await run(app, "getProjectData().labels[0]"), what);
      positions.push([written.x, written.y]);
    }
    assert.deepEqual(positions.slice(0, 2), [
      [50, 40],
      [50, 41],
    ]);
    // The backup copy holds a move once the autosave period has passed (redo cleared the
    // selection).
    await run(app, "selectLabel(1)");
    await app.page.keyboard.press("Shift+ArrowDown");
    await advance(app, 1500);
    const backup = JSON.parse(
      (await run(app, `localStorage.getItem("velumo_autosave")`)) as string,
    );
    assert.equal(backup.labels[0].y, positions[3][1] + 10);
  } finally {
    await app.close();
  }
});
