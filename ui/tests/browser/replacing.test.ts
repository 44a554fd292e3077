// Every action that puts another design in place of the open one, from a design with no changes, one
// with unsaved changes and one taken back after a crash: the question is asked exactly when work
// would be lost, and each of its answers does what it says.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App } from "./harness.ts";

after(shutdown);

const record = (name: string, prefix: string) => ({
  v: 2,
  name,
  labels: [{ id: 1, type: "num", name: "N1", x: 40, y: 40, prefix }],
  canvasW: 794,
  canvasH: 1123,
  bgDataURL: null,
  ts: 1,
});

const OPENED = JSON.stringify(record("Abierto", "A-"));
const SAVED_AS = "/home/ana/Guardado.vlmox";

type State = "sin cambios" | "sin guardar" | "recuperado";
type Answer = "Cancelar" | "No guardar" | "Guardar";

interface Action {
  name: string;
  /** Starts the action as the user does; it may stop at the question. */
  start(app: App): Promise<void>;
  /** Carries the action on after the question (the dialogs that follow it). */
  finish?(app: App): Promise<void>;
  /** The prefixes of the design the action puts in place, and its project name. */
  result: { labels: string[]; name: string };
}

const click = (selector: string) => (app: App) => app.page.click(selector);

const actions: Action[] = [
  {
    name: "abrir con Ctrl+O",
    start: (app) => app.page.keyboard.press("Control+o"),
    result: { labels: ["A-"], name: "Abierto" },
  },
  {
    name: "cargar un archivo reciente",
    start: async (app) => {
      await app.page.evaluate(() => (window as any).openProjectsModal());
      await app.page.locator(".project-row", { hasText: "Abierto" }).getByText("Cargar").click();
    },
    result: { labels: ["A-"], name: "Abierto" },
  },
  {
    name: "importar un archivo .numprj",
    start: (app) =>
      app.page.setInputFiles("#load-project", {
        name: "importado.numprj",
        mimeType: "application/json",
        buffer: Buffer.from(JSON.stringify(record("Importado", "I-"))),
      }),
    result: { labels: ["I-"], name: "Importado" },
  },
  {
    name: "proyecto de la nube",
    start: async (app) => {
      // Not waited for: the load may stop at the question.
      await app.page.evaluate(() => {
        void (window as any).initApp();
      });
    },
    result: { labels: ["C-"], name: "En la nube" },
  },
  {
    name: "nuevo proyecto",
    start: click('button[title="Nuevo proyecto"]'),
    finish: async (app) => {
      await app.page.fill("#new-project-name", "Nuevo");
      await app.page.press("#new-project-name", "Enter");
    },
    result: { labels: [], name: "Nuevo" },
  },
  {
    name: "plantilla con asistente",
    start: async (app) => {
      await app.page.click('button[title="Usar una plantilla prediseñada"]');
      await app.page.click('.tpl-card[data-template-id="factura"]');
    },
    finish: async (app) => {
      for (let step = 0; step < 3; step++) await app.page.click("#wz-btn-next");
    },
    result: { labels: ["FAC-"], name: "Sin título" },
  },
  {
    name: "trabajo numerado",
    start: async (app) => {
      await app.page.click('button[title="Usar una plantilla prediseñada"]');
      await app.page.click('.tpl-card[data-job-id="rifa-10"]');
    },
    result: { labels: ["", "Nº ", "", "", "", "", "Nº ", ""], name: "Rifa 10 por hoja" },
  },
];

async function start(state: State): Promise<App> {
  const app = await openApp({
    host: {
      project_open_dialog: () => ({ path: "/home/ana/Abierto.vlmox", content: OPENED }),
      project_open_file: () => OPENED,
      project_save_dialog: () => SAVED_AS,
      project_save_file: () => null,
      api_request: ({ method, path }) => {
        if (method === "GET" && path === "/api/projects") {
          return { status: 200, body: { projects: [{ id: "c1", name: "En la nube" }] } };
        }
        if (method === "GET" && path === "/api/projects/c1") {
          return { status: 200, body: { project: { data: record("En la nube", "C-") } } };
        }
        return { status: 404, body: { error: "No encontrado" } };
      },
    },
    storage: {
      // A stored token lets the test run the cloud load; no user, so start-up does not run it.
      auth_token: "tok-1",
      vl_recent_files: JSON.stringify([
        { path: "/home/ana/Abierto.vlmox", name: "Abierto", opened_at: "2026-01-01T10:00:00.000Z" },
      ]),
      ...(state === "recuperado"
        ? { velumo_autosave: JSON.stringify(record("Rescatado", "R-")) }
        : {}),
    },
    initScripts: [
      () => {
        // Every question the program asks, in order, as it shows it.
        const w = window as unknown as { __questions: string[] };
        w.__questions = [];
        new MutationObserver(() => {
          const message = document.getElementById("velumo-ask-message");
          if (!message || message.dataset.seen) return;
          message.dataset.seen = "1";
          w.__questions.push(message.textContent ?? "");
        }).observe(document, { childList: true, subtree: true });
      },
    ],
  });
  await app.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  if (state === "sin guardar") {
    await app.page.click('button[title="Número secuencial"]');
    await app.page.fill("#prop-prefix", "U-");
    await app.page.press("#prop-prefix", "Enter");
  } else if (state === "recuperado") {
    await app.page.click("#recover-unsaved");
  }
  return app;
}

const shown = (app: App) =>
  app.page.evaluate(() => {
    const w = window as any;
    return {
      labels: (w.labels as { prefix?: string }[]).map((lb) => lb.prefix ?? ""),
      name: w.currentProjectName as string,
    };
  });

const questions = (app: App) =>
  app.page.evaluate(() => (window as unknown as { __questions: string[] }).__questions);

const questionOpen = (app: App) =>
  app.page.evaluate(() => {
    const ask = document.getElementById("velumo-ask");
    return !!ask && !ask.hidden;
  });

async function until(ready: () => Promise<boolean>, what: string): Promise<void> {
  const deadline = Date.now() + 15_000;
  while (Date.now() < deadline) {
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

const BEFORE: Record<State, { labels: string[]; name: string }> = {
  "sin cambios": { labels: [], name: "Sin título" },
  "sin guardar": { labels: ["U-"], name: "Sin título" },
  recuperado: { labels: ["R-"], name: "Rescatado" },
};

/** Runs `action` from `state`, answers the question with `answer` if one comes, and checks. */
async function check(action: Action, state: State, answer: Answer | null): Promise<void> {
  const what = `${action.name}, ${state}, ${answer ?? "sin pregunta"}`;
  const app = await start(state);
  try {
    const before = await shown(app);
    assert.deepEqual(before, BEFORE[state], what + ": the design before");
    await action.start(app);
    if (answer === null) {
      await action.finish?.(app);
      await until(async () => same(await shown(app), action.result), what + ": the new design");
      assert.deepEqual(await questions(app), [], what + ": nothing was asked");
      return;
    }
    await until(() => questionOpen(app), what + ": the question");
    const [question] = await questions(app);
    assert.match(question, new RegExp(`^¿Guardar los cambios de «${before.name}» antes de `), what);
    assert.match(question, /\nSi no los guardás, se pierden\.$/, what);
    await app.page
      .locator("#velumo-ask")
      .getByRole("button", { name: answer, exact: true })
      .click();

    if (answer === "Cancelar") {
      // Given time to go wrong: nothing replaces the design, no dialog or file is touched.
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(await shown(app), before, what + ": the design stays");
      const touched = app.calls.map((c) => c.command).filter((c) => c.startsWith("project_"));
      assert.deepEqual(touched, [], what + ": no dialog, no file");
      assert.equal(await questionOpen(app), false, what);
      return;
    }
    await action.finish?.(app);
    await until(async () => same(await shown(app), action.result), what + ": the new design");
    const saves = app.calls.filter((c) => c.command === "project_save_dialog");
    if (answer === "No guardar") {
      assert.deepEqual(saves, [], what + ": nothing saved");
    } else {
      // The design as it was went into the file chosen, before anything replaced it.
      assert.equal(saves.length, 1, what + ": one save dialog");
      const saved = JSON.parse(String(saves[0].args.content));
      assert.deepEqual(
        saved.labels.map((lb: { prefix: string }) => lb.prefix),
        before.labels,
        what + ": the saved design",
      );
      // The file the design was saved into keeps it: nothing of the new design is written there,
      // not even by the autosave that follows an edit (1.5 s).
      await new Promise((r) => setTimeout(r, 2000));
      for (const write of app.calls.filter((c) => c.command === "project_save_file")) {
        const labels = JSON.parse(String(write.args.content)).labels;
        assert.deepEqual(
          labels.map((lb: { prefix: string }) => lb.prefix),
          before.labels,
          what + ": what the saved file holds",
        );
      }
      const order = app.calls.map((c) => c.command);
      const opened = order.findIndex(
        (c) => c === "project_open_dialog" || c === "project_open_file",
      );
      if (opened >= 0)
        assert.ok(order.indexOf("project_save_dialog") < opened, what + ": saved first");
    }
    assert.equal((await questions(app)).length, 1, what + ": asked once");
  } finally {
    await app.close();
  }
}

for (const action of actions) {
  test(`${action.name}: asked only when work would be lost; each answer does what it says`, async () => {
    await check(action, "sin cambios", null);
    for (const answer of ["Cancelar", "No guardar", "Guardar"] as const) {
      await check(action, "sin guardar", answer);
      // A design taken back after a crash is kept by the start-up cloud load, never replaced.
      if (action.name === "proyecto de la nube") continue;
      await check(action, "recuperado", answer);
    }
  });
}

test("a design taken back after a crash is kept by the cloud load, without a question", async () => {
  const app = await start("recuperado");
  try {
    await app.page.evaluate(() => (window as any).initApp());
    assert.deepEqual(await shown(app), BEFORE.recuperado);
    assert.deepEqual(await questions(app), []);
  } finally {
    await app.close();
  }
});
