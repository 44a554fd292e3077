// The start-up project load, the new-project dialog and the save-as dialog, with a scripted relay
// to the account service.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App } from "./harness.ts";

after(shutdown);

const FILE_A = "/home/ana/proyectos/Rifa.vlmox";
// A 1 × 1 PNG: a background the page decodes without reaching anything outside.
const PIXEL =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

type Answer = { status: number; body: unknown } | Promise<{ status: number; body: unknown }>;
type Service = Record<string, (args: Record<string, unknown>) => Answer>;

const numLabel = (id: number, prefix: string) => ({ id, type: "num", name: "N" + id, prefix });

const projectRecord = (name: string, labels: object[], extra: object = {}) => ({
  v: 2,
  name,
  labels,
  canvasW: 500,
  canvasH: 700,
  bgDataURL: null,
  ts: 1,
  ...extra,
});

const OFFLINE = () => {
  throw "Error de red: Could not resolve host";
};

/**
 * The designer with a relay answering from `service` by "METHOD /path". With `signedIn` the saved
 * session is confirmed and the start-up load runs by itself; otherwise only a token is stored and
 * the test runs the load.
 */
async function start(
  service: Service,
  { signedIn = false, storage = {} as Record<string, string> } = {},
): Promise<App> {
  const session: Record<string, string> = signedIn
    ? { auth_token: "tok-1", auth_user: JSON.stringify({ name: "Ana Pérez" }) }
    : { auth_token: "tok-1" };
  const app = await openApp({
    host: {
      get_hardware_id: () => "0123456789abcdef0123456789abcdef",
      project_open_file: () => JSON.stringify(projectRecord("Rifa", [numLabel(1, "R-")])),
      project_save_file: () => null,
      api_request: (args) => {
        const answer = service[`${args.method} ${args.path}`];
        return answer ? answer(args) : { status: 404, body: { error: "No encontrado" } };
      },
    },
    storage: { ...session, ...storage },
  });
  await app.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return app;
}

const relayed = (app: App, method: string, path: string) =>
  app.calls.filter(
    (c) => c.command === "api_request" && c.args.method === method && c.args.path === path,
  );

const bodyOf = (call: { args: Record<string, unknown> }) => JSON.parse(call.args.body as string);

const run = (app: App, expression: string) => app.page.evaluate(expression);

async function until(ready: () => Promise<boolean>, what: string): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (await ready()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
}

/** What the screen shows of the open design and the project state. */
function screen(app: App) {
  return app.page.evaluate(() => {
    const text = (id: string) => document.getElementById(id)!.textContent;
    const save = document.getElementById("st-save")!;
    const w = window as any;
    return {
      labels: (w.labels as { prefix?: string }[]).map((lb) => lb.prefix ?? ""),
      bgDataURL: w.bgDataURL as string | null,
      name: w.currentProjectName as string,
      nameField: (document.getElementById("project-name-input") as HTMLInputElement).value,
      badge: text("st-project-badge"),
      file: w.currentFilePath as string | null,
      info: text("st-info"),
      save: text("st-save"),
      saveClass: [...save.classList].join(" "),
    };
  });
}

test("start-up opens the first project of a long list, without a current file", async () => {
  const projects = Array.from({ length: 60 }, (_, i) => ({ id: `p${i}`, name: `Proyecto ${i}` }));
  const app = await start(
    {
      "GET /api/auth/me": () => ({ status: 200, body: { user: { name: "Ana Pérez" } } }),
      "GET /api/projects": () => ({ status: 200, body: { projects } }),
      "GET /api/projects/p0": () => ({
        status: 200,
        body: { project: { id: "p0", data: projectRecord("nombre viejo", [numLabel(3, "P0-")]) } },
      }),
    },
    { signedIn: true },
  );
  try {
    await until(
      async () => (await screen(app)).info === "Proyecto cargado: Proyecto 0",
      "the project",
    );
    assert.deepEqual(await screen(app), {
      labels: ["P0-"],
      bgDataURL: null,
      name: "Proyecto 0",
      nameField: "Proyecto 0",
      badge: "📄 Proyecto 0",
      file: null,
      info: "Proyecto cargado: Proyecto 0",
      save: '☁ "Proyecto 0"',
      saveClass: "cloud-saved",
    });
    assert.equal(await run(app, "canvasW"), 500);
    const fetched = app.calls.filter(
      (c) => c.command === "api_request" && String(c.args.path).startsWith("/api/projects/"),
    );
    assert.deepEqual(
      fetched.map((c) => c.args.path),
      ["/api/projects/p0"],
    );
    assert.equal(fetched[0].args.token, "tok-1");
  } finally {
    await app.close();
  }
});

// The unsaved design of a run that ended without saving is offered back whether or not the cloud
// load works, and taking it is never undone by that load, however late it answers.
test("a signed-in start offers the unsaved backup beside the cloud project, and taking it keeps it", async () => {
  const backup = JSON.stringify(
    projectRecord("Sin guardar", [numLabel(7, "B-"), numLabel(8, "B-")]),
  );
  for (const cloudFirst of [true, false]) {
    let answerProject = () => {};
    const projectAsked = new Promise<void>((resolve) => (answerProject = resolve));
    const app = await start(
      {
        "GET /api/auth/me": () => ({ status: 200, body: { user: { name: "Ana Pérez" } } }),
        "GET /api/projects": () => ({
          status: 200,
          body: { projects: [{ id: "p0", name: "En la nube" }] },
        }),
        "GET /api/projects/p0": async () => {
          await projectAsked;
          return {
            status: 200,
            body: { project: { id: "p0", data: projectRecord("En la nube", [numLabel(3, "C-")]) } },
          };
        },
      },
      { signedIn: true, storage: { velumo_autosave: backup } },
    );
    try {
      const offered = () => app.page.evaluate(() => !!document.getElementById("recover-bar"));
      await until(offered, "the offer");
      if (cloudFirst) {
        answerProject();
        await until(
          async () => (await screen(app)).info === "Proyecto cargado: En la nube",
          "the cloud project",
        );
        assert.deepEqual((await screen(app)).labels, ["C-"]);
        assert.equal(await offered(), true, "the cloud project does not take the offer away");
      }
      await app.page.click("#recover-unsaved");
      if (!cloudFirst) {
        await until(async () => relayed(app, "GET", "/api/projects/p0").length === 1, "the load");
        answerProject();
        // The late answer arrives and is left aside.
        await new Promise((r) => setTimeout(r, 500));
      }
      const shown = await screen(app);
      assert.deepEqual(
        [shown.labels, shown.name, shown.file, shown.info, await offered()],
        [["B-", "B-"], "Sin guardar", null, "Diseño recuperado: guardalo para conservarlo", false],
        cloudFirst ? "cloud first" : "cloud last",
      );
    } finally {
      await app.close();
    }
  }
});

test("an empty project list starts with the empty design", async () => {
  const app = await start({
    "GET /api/projects": () => ({ status: 200, body: { projects: [] } }),
  });
  try {
    const before = await screen(app);
    await run(app, "initApp()");
    assert.deepEqual(await screen(app), before);
    assert.deepEqual(before.labels, []);
    assert.equal(
      app.calls.filter((c) => c.command === "api_request").length,
      1,
      "only the list is asked for",
    );
  } finally {
    await app.close();
  }
});

const failures: [string, Service][] = [
  ["the service unreachable", { "GET /api/projects": OFFLINE }],
  ["the list refused", { "GET /api/projects": () => ({ status: 500, body: { error: "Falla" } }) }],
  ["a list without projects", { "GET /api/projects": () => ({ status: 200, body: {} }) }],
  [
    "the session expired",
    {
      "GET /api/projects": () => ({
        status: 401,
        body: { error: "Sesión expirada", expired: true },
      }),
    },
  ],
  [
    "the project refused",
    {
      "GET /api/projects": () => ({ status: 200, body: { projects: [{ id: "x", name: "X" }] } }),
      "GET /api/projects/x": () => ({ status: 404, body: { error: "No encontrado" } }),
    },
  ],
  [
    "a project without its record",
    {
      "GET /api/projects": () => ({ status: 200, body: { projects: [{ id: "x", name: "X" }] } }),
      "GET /api/projects/x": () => ({ status: 200, body: { project: { id: "x" } } }),
    },
  ],
];

test("failing requests with a backup holding only a background restore it", async () => {
  const backup = JSON.stringify(projectRecord("Respaldo", [], { bgDataURL: PIXEL }));
  // A failure of each request, and an answer that cannot be used.
  for (const [what, service] of [failures[0], failures[3], failures[4], failures[5]]) {
    const app = await start(service, { storage: { velumo_autosave: backup } });
    try {
      await run(app, "initApp()");
      const shown = await screen(app);
      assert.deepEqual(
        shown,
        {
          labels: [],
          bgDataURL: PIXEL,
          name: "Respaldo",
          nameField: "Respaldo",
          badge: "📄 Respaldo",
          file: null,
          info: "Sesión local restaurada — guarda para sincronizar",
          save: "☁ sin guardar en nube",
          saveClass: "",
        },
        what,
      );
      assert.deepEqual(await app.alerts(), [], what);
      if (what === "the session expired") {
        assert.equal(await run(app, `localStorage.getItem("auth_token")`), null, "signed out");
      }
    } finally {
      await app.close();
    }
  }
});

test("failing requests with no usable backup start with the empty design", async () => {
  const backups: [string, Record<string, string>][] = [
    ["no backup", {}],
    ["an empty design", { velumo_autosave: JSON.stringify(projectRecord("Vacío", [])) }],
    ["an unreadable backup", { velumo_autosave: '{"v":2,"labels":[{' }],
    [
      "a backup whose labels are no list",
      { velumo_autosave: '{"v":2,"labels":"x","bgDataURL":""}' },
    ],
  ];
  // Each case fails in another way, so that together with the test above every failure is met.
  for (const [i, [what, storage]] of backups.entries()) {
    const app = await start(failures[(i + 1) % failures.length][1], { storage });
    try {
      const before = await screen(app);
      await run(app, "initApp()");
      assert.deepEqual(await screen(app), before, what);
      assert.deepEqual(before.labels, [], what);
      assert.equal(before.info, "Velumo listo", what);
      assert.deepEqual(await app.alerts(), [], what);
    } finally {
      await app.close();
    }
  }
});

test("a start-up load that answers after a file was opened leaves that file's design", async () => {
  let answerList: (a: { status: number; body: unknown }) => void = () => {};
  const app = await start({
    "GET /api/projects": () => new Promise((done) => (answerList = done)),
    "GET /api/projects/p0": () => ({
      status: 200,
      body: { project: { data: projectRecord("Nube", [numLabel(1, "NUBE-")]) } },
    }),
  });
  try {
    const loading = run(app, "initApp()");
    await until(async () => relayed(app, "GET", "/api/projects").length === 1, "the list request");
    await run(app, `loadDesktopFile(${JSON.stringify(FILE_A)}, "Rifa")`);
    answerList({ status: 200, body: { projects: [{ id: "p0", name: "Nube" }] } });
    await loading;
    const shown = await screen(app);
    assert.deepEqual(shown.labels, ["R-"]);
    assert.equal(shown.file, FILE_A);
    assert.equal(shown.name, "Rifa");
  } finally {
    await app.close();
  }
});
