// The real program keeps the user's work: a keyboard move reaches the file, a template never writes
// over the open project's file, closing the window asks about changes nothing holds yet, and the
// window comes back where it was left.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import {
  makeUserFolders,
  startSession,
  topLevelWindows,
} from "./lib/webdriver.mjs";
import { answerSaveDialog, windowsNow } from "./lib/output.mjs";
import { ownerOf, waitUntil } from "./lib/xdisplay.mjs";

const AUTOSAVE_DELAY_MS = 1500;
const IDENTIFIER =
  process.env.VELUMO_IDENTIFIER ??
  JSON.parse(
    readFileSync(
      new URL("../../velumo-settings.json", import.meta.url),
      "utf8",
    ),
  ).VELUMO_IDENTIFIER;
// A 2 × 2 red PNG: a background the template must not lose for good.
const RED_PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";

const record = (name, extra = {}) => ({
  v: 2,
  name,
  labels: [
    { id: 1, type: "num", name: "Número", x: 40, y: 40, from: 1, to: 50 },
  ],
  canvasW: 500,
  canvasH: 400,
  bgDataURL: null,
  ts: 1,
  ...extra,
});

async function openDesigner() {
  const session = await startSession();
  await session.waitForDesigner();
  return session;
}

// Writes a project called `name` to a file of the session's folder and opens it; the file's path.
async function openSavedProject(session, name, fields = {}) {
  const file = join(session.folders.root, `${name}.vlmox`);
  writeFileSync(file, JSON.stringify(record(name, fields)));
  const opened = await session.settle(
    `loadDesktopFile(${JSON.stringify(file)}, ${JSON.stringify(name)}).then(() => currentFilePath)`,
  );
  assert.equal(opened.value, file);
  return file;
}

const press = (session, ...keys) =>
  session.command("POST", "/actions", {
    actions: [
      {
        type: "key",
        id: "keyboard",
        actions: [
          ...keys.map((value) => ({ type: "keyDown", value })),
          ...[...keys].reverse().map((value) => ({ type: "keyUp", value })),
        ],
      },
    ],
  });

const SHIFT = "\uE008";
const RIGHT = "\uE014";

const mainWindow = () =>
  topLevelWindows().find((w) => w.title === "Velumo Desktop" && w.width >= 900);

// Asks the main window to close as the window manager's close button does.
function askToClose() {
  const binary = process.env.VELUMO_CLOSE_WINDOW_BIN;
  assert.ok(
    binary,
    "VELUMO_CLOSE_WINDOW_BIN must name the close-window helper",
  );
  const window = mainWindow();
  assert.ok(window, "no main window");
  execFileSync(binary, [window.id], { timeout: 20000 });
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// After the program closed its own window: its web processes, no longer its children once it has
// ended, still write their caches for a moment; the data folder goes once they have ended too.
const waitForProgramEnd = (programs) =>
  waitUntil(() => programs.every((pid) => !alive(pid)), {
    what: "the program to end",
  });

const questionShown = (session) =>
  session.execute(`const el = document.getElementById("velumo-ask");
    return !!el && !el.hidden && document.getElementById("velumo-ask-message").textContent;`);

const clickAnswer = (session, label) =>
  session.execute(
    `const b = [...document.querySelectorAll("#velumo-ask button")].find((b) => b.textContent === ${JSON.stringify(label)});
     b.click(); return true;`,
  );

describe("no work lost", () => {
  test("the save field says guardado only once the file holds a keyboard move", async () => {
    const session = await openDesigner();
    try {
      const file = await openSavedProject(session, "Teclado");
      await session.execute(
        "selectLabel(1); document.activeElement.blur(); return null;",
      );
      const movedAt = Date.now();
      await press(session, SHIFT, RIGHT);
      assert.equal(
        await session.execute("return getProjectData().labels[0].x;"),
        50,
      );
      assert.doesNotMatch(
        await session.execute(
          "return document.getElementById('st-save').textContent;",
        ),
        /guardado/,
      );
      await waitUntil(
        () => JSON.parse(readFileSync(file, "utf8")).labels[0].x === 50,
        {
          intervalMs: 20,
          what: "the move to reach the file",
        },
      );
      assert.ok(Date.now() - movedAt >= AUTOSAVE_DELAY_MS - 50);
      await session.waitFor(
        async () =>
          /^💾 guardado \d\d:\d\d$/.test(
            await session.execute(
              "return document.getElementById('st-save').textContent;",
            ),
          ),
        { what: "the save field to say guardado" },
      );
    } finally {
      await session.quit();
    }
  });

  test("a template over a saved project leaves its file byte for byte; undo brings labels and background back", async () => {
    const session = await openDesigner();
    try {
      const file = await openSavedProject(session, "Rifa Club 2025", {
        bgDataURL: RED_PNG,
      });
      const bytes = readFileSync(file);

      await session.settle(`(async () => {
        openTemplatesModal();
        await applyTemplate("factura");
        document.getElementById("wz-nombre").value = "Imprenta Sur";
        wizardNext(); wizardNext(); wizardNext();
      })()`);
      await session.waitFor(
        () =>
          session.execute(
            `return getProjectData().bgDataURL !== ${JSON.stringify(RED_PNG)} && getProjectData().bgDataURL !== null;`,
          ),
        { what: "the template's background" },
      );
      await new Promise((done) => setTimeout(done, AUTOSAVE_DELAY_MS + 1500));
      assert.ok(readFileSync(file).equals(bytes), "the project's file changed");
      const result = await session.execute(`return {
        file: currentFilePath, name: currentProjectName,
        labels: getProjectData().labels.map((lb) => lb.name),
        badge: document.getElementById("st-project-badge").textContent };`);
      assert.deepEqual(result, {
        file: null,
        name: "Sin título",
        labels: ["Numeración", "Empresa"],
        badge: "📄 Sin título",
      });

      await session.execute("undo(); return null;");
      const back = await session.execute(`const r = getProjectData();
        return { labels: r.labels.map((lb) => lb.name), page: [r.canvasW, r.canvasH], bg: r.bgDataURL };`);
      assert.deepEqual(back, {
        labels: ["Número"],
        page: [500, 400],
        bg: RED_PNG,
      });
      await new Promise((done) => setTimeout(done, AUTOSAVE_DELAY_MS + 500));
      assert.ok(
        readFileSync(file).equals(bytes),
        "the project's file changed after undo",
      );
    } finally {
      await session.quit();
    }
  });

  test("closing with a pending autosave writes it first and asks nothing", async () => {
    const session = await openDesigner();
    try {
      const file = await openSavedProject(session, "Pendiente");
      await session.execute(`setLabelField(1, "prefix", "P-"); return null;`);
      const programs = session.driver.children();
      askToClose();
      await waitUntil(() => !mainWindow(), { what: "the window to close" });
      await waitForProgramEnd(programs);
      assert.equal(
        JSON.parse(readFileSync(file, "utf8")).labels[0].prefix,
        "P-",
      );
    } finally {
      await session.quit();
    }
  });

  test("closing a design no file holds asks; Cancelar keeps it, Guardar writes the change to a file", async () => {
    const session = await openDesigner();
    try {
      await session.execute(
        `addLabel("num"); setLabelField(1, "prefix", "G-"); return null;`,
      );
      askToClose();
      const question = await session.waitFor(() => questionShown(session), {
        what: "the question",
      });
      assert.match(question, /^¿Guardar los cambios/);
      assert.equal(
        await session.execute(
          "return document.getElementById('velumo-ask-title').textContent;",
        ),
        "Velumo Desktop",
      );

      await clickAnswer(session, "Cancelar");
      await new Promise((done) => setTimeout(done, 500));
      assert.ok(mainWindow(), "Cancelar closed the window");

      askToClose();
      await session.waitFor(() => questionShown(session), {
        what: "the question again",
      });
      const before = windowsNow();
      await clickAnswer(session, "Guardar");
      // The design has no name yet: the file chosen in the save dialog names it.
      const target = join(session.folders.root, "Cierre.vlmox");
      await answerSaveDialog(target, before);
      await waitUntil(() => !mainWindow(), {
        what: "the window to close after saving",
      });
      assert.ok(existsSync(target), "no file was written");
      const saved = JSON.parse(readFileSync(target, "utf8"));
      assert.equal(saved.name, "Cierre");
      assert.equal(saved.labels[0].prefix, "G-");
    } finally {
      await session.quit();
    }
  });

  test("closing a design no file holds and answering No guardar closes the window, with no save dialog in between", async () => {
    const session = await openDesigner();
    try {
      await session.execute(
        `addLabel("num"); setLabelField(1, "prefix", "D-"); return null;`,
      );
      const programs = session.driver.children();
      askToClose();
      await session.waitFor(() => questionShown(session), {
        what: "the question",
      });
      // Clicked once the script has answered: the window goes with the click.
      await session.execute(`const b = [...document.querySelectorAll("#velumo-ask button")]
        .find((b) => b.textContent === "No guardar");
        setTimeout(() => b.click(), 500); return null;`);
      await waitUntil(() => !mainWindow(), { what: "the window to close" });
      await waitForProgramEnd(programs);
    } finally {
      await session.quit();
    }
  });

  test("Guardar una copia writes the design to a new file from a save dialog of the main window; the open file stays current", async () => {
    const session = await openDesigner();
    try {
      const file = await openSavedProject(session, "Original");
      const before = windowsNow();
      const main = mainWindow();
      await session.execute(
        `setLabelField(1, "prefix", "C-"); saveProjectCopy(); return null;`,
      );
      // The dialog is the new window owned by a window that was there before; its pop-ups (the
      // completion list, the folder list) are owned by the dialog itself.
      const dialog = await waitUntil(
        () => {
          const made = topLevelWindows().filter((w) => !before.has(w.id));
          const isNew = (number) =>
            made.some((w) => parseInt(w.id, 16) === number);
          return made.find((w) => {
            const owner = ownerOf(w);
            return owner !== null && !isNew(owner);
          });
        },
        { what: "the save dialog" },
      );
      assert.equal(
        ownerOf(dialog),
        parseInt(main.id, 16),
        "the save dialog belongs to another window",
      );
      const copy = join(session.folders.root, "Copia.vlmox");
      await answerSaveDialog(copy, before);
      await waitUntil(() => existsSync(copy), { what: "the copy" });
      const saved = JSON.parse(readFileSync(copy, "utf8"));
      assert.equal(saved.name, "Original");
      assert.equal(saved.labels[0].prefix, "C-");
      assert.equal(await session.execute("return currentFilePath;"), file);
      // The change still goes to the open file, not to the copy.
      await waitUntil(
        () => JSON.parse(readFileSync(file, "utf8")).labels[0].prefix === "C-",
        { what: "the change to reach the open file" },
      );
    } finally {
      await session.quit();
    }
  });

  test("the window opens at the size and place it was left", async () => {
    const folders = makeUserFolders();
    let session = await startSession({ folders });
    try {
      await session.waitForDocument();
      await session.command("POST", "/window/rect", {
        x: 120,
        y: 70,
        width: 1000,
        height: 700,
      });
      await session.waitFor(async () => {
        const r = await session.windowRect();
        return r.width === 1000 && r.height === 700;
      });
      // The place is written once a burst of moves has settled.
      await new Promise((done) => setTimeout(done, 1000));
      await session.quit({ keepFolders: true });
      session = await startSession({ folders });
      await session.waitForDocument();
      const rect = await session.windowRect();
      assert.deepEqual(
        [rect.x, rect.y, rect.width, rect.height],
        [120, 70, 1000, 700],
      );
    } finally {
      await session.quit();
    }
  });
  test("a window left maximised opens maximised, and stays so for the next start", async () => {
    const folders = makeUserFolders();
    const state = join(
      folders.env.XDG_DATA_HOME,
      IDENTIFIER,
      "window-state.json",
    );
    mkdirSync(join(folders.env.XDG_DATA_HOME, IDENTIFIER), {
      recursive: true,
      mode: 0o700,
    });
    const place = { x: 40, y: 30, width: 1000, height: 700, maximized: true };
    writeFileSync(state, JSON.stringify(place));
    const session = await startSession({ folders });
    try {
      await session.waitForDocument();
      const window = await waitUntil(() => mainWindow(), {
        what: "the main window",
      });
      // No window manager runs on the test display: the request to maximise is what the window
      // asks of one, its _NET_WM_STATE.
      const asked = execFileSync("xprop", ["-id", window.id, "_NET_WM_STATE"], {
        encoding: "utf8",
        timeout: 20000,
      });
      assert.match(asked, /_NET_WM_STATE_MAXIMIZED_VERT/);
      assert.match(asked, /_NET_WM_STATE_MAXIMIZED_HORZ/);
    } finally {
      await session.quit({ keepFolders: true });
    }
    try {
      assert.equal(JSON.parse(readFileSync(state, "utf8")).maximized, true);
    } finally {
      await folders.remove();
    }
  });
});
