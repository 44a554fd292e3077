// The new-project and save-as dialogs: their refusals, the reset of the design, the cloud copy and
// both outcomes, with a scripted relay to the account service.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App } from "./harness.ts";

after(shutdown);

const FILE_A = "/home/ana/proyectos/Rifa.vlmox";
const PIXEL =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// The warning red of the designer's palette, as the page computes it.
const RED = "rgb(224, 92, 110)";

type Reply = { status: number; body: unknown };
type PostHandler = (body: Record<string, unknown>) => Reply | Promise<Reply>;

const created: PostHandler = (body) => ({ status: 201, body: { project: { id: "n1", ...body } } });

/** The designer with the file FILE_A open (two labels, a background, a custom page). */
async function start(post: PostHandler = created): Promise<App> {
  const file = JSON.stringify({
    v: 2,
    name: "Rifa",
    labels: [
      { id: 4, type: "num", name: "Número", prefix: "R-" },
      { id: 9, type: "text", name: "Texto", varData: "a\nb" },
    ],
    canvasW: 500,
    canvasH: 300,
    bgDataURL: PIXEL,
    ts: 1,
  });
  const app = await openApp({
    host: {
      get_hardware_id: () => "0123456789abcdef0123456789abcdef",
      project_open_file: () => file,
      project_save_file: () => null,
      api_request: (args) =>
        args.method === "POST" && args.path === "/api/projects"
          ? post(JSON.parse(args.body as string))
          : { status: 404, body: { error: "No encontrado" } },
    },
    // A stored session, so that an expired answer has something to sign out.
    storage: { auth_token: "tok-1" },
  });
  await app.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await app.page.evaluate(`loadDesktopFile(${JSON.stringify(FILE_A)}, "Rifa")`);
  return app;
}

const run = (app: App, expression: string) => app.page.evaluate(expression);

const posts = (app: App) =>
  app.calls
    .filter((c) => c.command === "api_request" && c.args.method === "POST")
    .map((c) => ({
      path: c.args.path,
      token: c.args.token,
      body: JSON.parse(c.args.body as string),
    }));

async function until(ready: () => Promise<boolean>, what: string): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
}

/** A name field and its dialog; `border` tells whether the border is the warning red. */
function field(app: App, id: string) {
  return app.page.evaluate(
    ({ id, RED }) => {
      const input = document.getElementById(id) as HTMLInputElement;
      const modal = input.closest(".cloud-backdrop")!;
      return {
        open: modal.classList.contains("open"),
        value: input.value,
        placeholder: input.placeholder,
        refused: input.classList.contains("invalid"),
        border: getComputedStyle(input).borderTopColor === RED,
      };
    },
    { id, RED },
  );
}

function status(app: App) {
  return app.page.evaluate(() => {
    const save = document.getElementById("st-save")!;
    const w = window as any;
    return {
      name: w.currentProjectName,
      file: w.currentFilePath,
      nameField: (document.getElementById("project-name-input") as HTMLInputElement).value,
      badge: document.getElementById("st-project-badge")!.textContent,
      info: document.getElementById("st-info")!.textContent,
      save: save.textContent,
      saveClass: [...save.classList].join(" "),
      loading: !document.getElementById("loading")!.hidden,
    };
  });
}

test("save-as proposes the name with (copia) selected, and refuses an empty or unchanged name for a while", async () => {
  const app = await start();
  try {
    await run(app, "saveProjectAs()");
    assert.deepEqual(await field(app, "save-as-name"), {
      open: true,
      value: "Rifa (copia)",
      placeholder: "Nombre de la copia…",
      refused: false,
      border: false,
    });
    await until(
      () =>
        app.page.evaluate(() => {
          const input = document.getElementById("save-as-name") as HTMLInputElement;
          return (
            document.activeElement === input &&
            input.selectionStart === 0 &&
            input.selectionEnd === input.value.length
          );
        }),
      "the proposal to be focused and selected",
    );

    await app.page.clock.install();
    await app.page.clock.pauseAt(Date.now() + 60_000);

    // The current name, with blanks around it, is still the current name.
    await app.page.fill("#save-as-name", "  Rifa ");
    await run(app, "confirmSaveAs()");
    assert.deepEqual(await field(app, "save-as-name"), {
      open: true,
      value: "",
      placeholder: "⚠ El nombre debe ser diferente al actual",
      refused: true,
      border: true,
    });
    await app.page.clock.runFor(2499);
    assert.equal((await field(app, "save-as-name")).refused, true);
    await app.page.clock.runFor(1);
    const back = await field(app, "save-as-name");
    assert.deepEqual([back.refused, back.placeholder], [false, "Nombre de la copia…"]);

    await app.page.fill("#save-as-name", "   ");
    await run(app, "confirmSaveAs()");
    const empty = await field(app, "save-as-name");
    assert.deepEqual(
      [empty.open, empty.border, empty.placeholder],
      [true, true, "Nombre de la copia…"],
    );
    await app.page.clock.runFor(2000);
    assert.equal((await field(app, "save-as-name")).refused, false);

    assert.deepEqual(posts(app), []);
    assert.equal((await status(app)).name, "Rifa");
  } finally {
    await app.close();
  }
});

test("save-as creates the copy in the cloud and goes on editing it without a current file", async () => {
  const app = await start();
  try {
    await run(app, "saveProjectAs()");
    await app.page.fill("#save-as-name", "  Rifa 2026 ");
    // Enter in the field confirms.
    await app.page.press("#save-as-name", "Enter");
    await until(async () => (await status(app)).info.startsWith("Ahora"), "the copy");
    assert.deepEqual(await status(app), {
      name: "Rifa 2026",
      file: null,
      nameField: "Rifa 2026",
      badge: "📄 Rifa 2026",
      info: 'Ahora editás: "Rifa 2026"',
      save: '☁ "Rifa 2026" guardado',
      saveClass: "cloud-saved",
      loading: false,
    });
    assert.equal((await field(app, "save-as-name")).open, false);
    const [post] = posts(app);
    assert.equal(post.path, "/api/projects");
    assert.equal(post.token, "tok-1");
    assert.equal(post.body.name, "Rifa 2026");
    assert.equal(post.body.data.name, "Rifa 2026");
    assert.deepEqual(
      post.body.data.labels.map((lb: { id: number }) => lb.id),
      [4, 9],
    );
    assert.equal(post.body.data.bgDataURL, PIXEL);
    // The design is the same.
    assert.equal(await run(app, "labels.length"), 2);
  } finally {
    await app.close();
  }
});

test("a failed save-as says why and changes nothing; an expired session signs out first", async () => {
  const cases: [string, PostHandler, string][] = [
    [
      "refused",
      () => ({ status: 500, body: { error: "Cuota superada" } }),
      "Error al guardar: Cuota superada",
    ],
    [
      "an answer without the new project",
      () => ({ status: 200, body: { ok: true } }),
      "Error al guardar: el servicio no devolvió el proyecto creado",
    ],
    [
      "expired",
      () => ({ status: 401, body: { error: "Sesión expirada", expired: true } }),
      "Error al guardar: Sesión expirada. Iniciá sesión nuevamente.",
    ],
  ];
  for (const [what, post, message] of cases) {
    const app = await start(post);
    try {
      const before = await status(app);
      await run(app, "saveProjectAs()");
      await run(app, "confirmSaveAs()");
      await until(async () => (await app.alerts()).length > 0, `the message (${what})`);
      assert.deepEqual(await app.alerts(), [message], what);
      const after = await status(app);
      assert.equal(after.loading, false, what);
      assert.equal(after.name, "Rifa", what);
      if (what === "expired") {
        // Signed out: the token is gone and with it the current file (the sign-out's own rule).
        assert.equal(await run(app, `localStorage.getItem("auth_token")`), null);
        assert.equal(after.file, null);
      } else {
        assert.deepEqual(after, before, what);
        assert.equal(await run(app, "labels.length"), 2, what);
      }
    } finally {
      await app.close();
    }
  }
});

test("a new project needs a name; the refusal shows for 2000 ms", async () => {
  const app = await start();
  try {
    await run(app, "newProject()");
    assert.deepEqual(await field(app, "new-project-name"), {
      open: true,
      value: "",
      placeholder: "Ej: Etiquetas Agosto 2026",
      refused: false,
      border: false,
    });
    await until(
      () => app.page.evaluate(() => document.activeElement?.id === "new-project-name"),
      "the focus",
    );
    await app.page.clock.install();
    await app.page.clock.pauseAt(Date.now() + 60_000);
    await app.page.fill("#new-project-name", "  ");
    await app.page.press("#new-project-name", "Enter");
    const refused = await field(app, "new-project-name");
    assert.deepEqual(
      [refused.open, refused.refused, refused.border, refused.placeholder],
      [true, true, true, "⚠ El nombre es obligatorio"],
    );
    await app.page.clock.runFor(1999);
    assert.equal((await field(app, "new-project-name")).refused, true);
    await app.page.clock.runFor(1);
    const back = await field(app, "new-project-name");
    assert.deepEqual([back.refused, back.placeholder], [false, "Ej: Etiquetas Agosto 2026"]);
    assert.deepEqual(posts(app), []);
    assert.equal(await run(app, "labels.length"), 2);

    await run(app, "closeNewProjectModal()");
    assert.equal((await field(app, "new-project-name")).open, false);
  } finally {
    await app.close();
  }
});

test("a new project resets the design at once and creates it in the cloud, or says it will later", async () => {
  const outcomes: [string, Reply, { info: string; save: string; saveClass: string }][] = [
    [
      "created",
      { status: 201, body: { project: { id: "n1" } } },
      {
        info: "Nuevo proyecto: Etiquetas",
        save: '☁ "Etiquetas" guardado',
        saveClass: "cloud-saved",
      },
    ],
    [
      "refused",
      { status: 500, body: { error: "Falla" } },
      {
        info: "Proyecto creado — guarda cuando tengas conexión",
        save: "☁ sin guardar",
        saveClass: "",
      },
    ],
    [
      "expired",
      { status: 401, body: { error: "Sesión expirada", expired: true } },
      {
        info: "Proyecto creado — guarda cuando tengas conexión",
        save: "☁ sin guardar",
        saveClass: "",
      },
    ],
  ];
  for (const [what, reply, expected] of outcomes) {
    let answer: (r: Reply) => void = () => {};
    const app = await start(() => new Promise((done) => (answer = done)));
    try {
      // Something to undo, so that the reset of the history shows.
      await run(app, `addLabel("qr")`);
      await run(app, "newProject()");
      await app.page.fill("#new-project-name", " Etiquetas ");
      await app.page.press("#new-project-name", "Enter");
      await until(async () => posts(app).length === 1, "the request");

      // Reset before the service answers, under the overlay.
      const during = await app.page.evaluate(() => {
        const w = window as any;
        const shown = (id: string) => !document.getElementById(id)!.hidden;
        return {
          loading: shown("loading"),
          loadingText: document.getElementById("loading-msg")!.textContent,
          labels: w.labels.length,
          selected: w.selectedId,
          counter: w.labelCounter,
          bg: w.bgDataURL,
          page: [w.canvasW, w.canvasH],
          fields: ["canvas-w", "canvas-h", "canvas-preset"].map(
            (id) => (document.getElementById(id) as HTMLInputElement).value,
          ),
          undo: [
            (document.getElementById("btn-undo") as HTMLButtonElement).disabled,
            (document.getElementById("btn-redo") as HTMLButtonElement).disabled,
          ],
          pdfBar: shown("pdf-nav"),
          emptyState: shown("empty-state"),
          labelElements: document.querySelectorAll("[id^='lbl-']").length,
          save: document.getElementById("st-save")!.textContent,
          saveClass: document.getElementById("st-save")!.className,
          dialog: document.getElementById("new-project-modal")!.classList.contains("open"),
        };
      });
      assert.deepEqual(
        during,
        {
          loading: true,
          loadingText: "Creando proyecto…",
          labels: 0,
          selected: null,
          counter: 0,
          bg: null,
          page: [794, 1123],
          fields: ["210", "297", "210x297"],
          undo: [true, true],
          pdfBar: false,
          emptyState: true,
          labelElements: 0,
          save: "☁ sin guardar",
          saveClass: "",
          dialog: false,
        },
        what,
      );
      const [post] = posts(app);
      assert.equal(post.body.name, "Etiquetas", what);
      assert.deepEqual(
        { ...post.body.data, ts: 0 },
        {
          v: 2,
          name: "Etiquetas",
          labels: [],
          canvasW: 794,
          canvasH: 1123,
          bgDataURL: null,
          ts: 0,
        },
        what,
      );

      answer(reply);
      await until(async () => !(await status(app)).loading, `the answer (${what})`);
      const after = await status(app);
      assert.deepEqual(
        after,
        {
          name: "Etiquetas",
          file: null,
          nameField: "Etiquetas",
          badge: "📄 Etiquetas",
          loading: false,
          ...expected,
        },
        what,
      );
      assert.deepEqual(await app.alerts(), [], what);
      // An undo has nothing of the previous design to bring back.
      await run(app, "undo()");
      assert.equal(await run(app, "labels.length"), 0, what);
    } finally {
      await app.close();
    }
  }
});
