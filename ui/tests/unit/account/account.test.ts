// The account client without a page: error texts, badge texts, apiRequest and what sign-out keeps.
import { test, beforeEach } from "node:test";
import assert from "node:assert/strict";

// The modules under test touch the page only through these; a stand-in page with no elements.
const storeMap = new Map<string, string>();
const g = globalThis as unknown as Record<string, unknown>;
g.localStorage = {
  getItem: (k: string) => storeMap.get(k) ?? null,
  setItem: (k: string, v: string) => void storeMap.set(k, String(v)),
  removeItem: (k: string) => void storeMap.delete(k),
};
g.document = { getElementById: () => null };

const { failureMessage, firstWord, initialOf, isExpiredAnswer } =
  await import("../../../src/account/rules.ts");
const { apiRequest } = await import("../../../src/account/api.ts");
const { session } = await import("../../../src/account/state.ts");
const { doLogout } = await import("../../../src/account/logout.ts");
const { doc } = await import("../../../src/document/state.ts");
const { isEdit } = await import("../../../src/document/change-record.ts");
const { subscribe } = await import("../../../src/document/listeners.ts");
const { insertLabels, transact, writeLabelCounter, writeSelection } =
  await import("../../../src/document/store.ts");
const { redoStep, undoStep } = await import("../../../src/document/history.ts");
const { label, setUpDesign, startOver } = await import("../support/design.ts");
type ChangeRecord = import("../../../src/document/change-record.ts").ChangeRecord;

/** What the document announced since the test began, record by record. */
const announced: ChangeRecord[] = [];
subscribe((record) => void announced.push(record));

beforeEach(() => {
  storeMap.clear();
  startOver();
  announced.length = 0;
  session.authToken = null;
  session.currentUser = null;
});

test("error statuses give the service's error text, else Error and the status", () => {
  const cases: [number, unknown, string][] = [
    [401, { error: "Token inválido" }, "Token inválido"],
    [401, {}, "Error 401"],
    [500, { error: "" }, "Error 500"],
    [404, { error: 7 }, "Error 404"],
    [403, "texto", "Error 403"],
    [502, null, "Error 502"],
  ];
  for (const [status, body, message] of cases) {
    assert.equal(failureMessage(status, body), message, `${status} ${JSON.stringify(body)}`);
  }
});

test("only a 401 whose body says expired true is an expired session", () => {
  const cases: [number, unknown, boolean][] = [
    [401, { expired: true }, true],
    [401, { expired: "true" }, false],
    [401, { error: "x" }, false],
    [403, { expired: true }, false],
    [401, null, false],
  ];
  for (const [status, body, expired] of cases) assert.equal(isExpiredAnswer(status, body), expired);
});

test("the badge shows the first word and the upper-case initial", () => {
  const cases: [string, string, string][] = [
    ["ana pérez", "ana", "A"],
    ["Velumo Desktop", "Velumo", "V"],
    ["Solo", "Solo", "S"],
    ["ñandú", "ñandú", "Ñ"],
    ["", "", "?"],
  ];
  for (const [name, first, initial] of cases) {
    assert.equal(firstWord(name), first, name);
    assert.equal(initialOf(name), initial, name);
  }
});

/** Answers fetch with `status` and the raw `text`, recording what was sent. */
function answerWith(status: number, text: string) {
  const sent: { target: string; init: RequestInit }[] = [];
  g.fetch = async (target: string, init: RequestInit) => {
    sent.push({ target, init });
    return new Response(text, { status });
  };
  return sent;
}

test("apiRequest sends the held token and a compact JSON body to the service", async () => {
  session.authToken = "tk-1";
  const sent = answerWith(201, '{"project":{"id":"p1"}}');
  const answer = await apiRequest("POST", "/api/projects", { name: "A", data: { v: 2 } });
  assert.deepEqual(answer, { project: { id: "p1" } });
  assert.equal(sent[0].target, "https://cuentas.velumo.invalid/api/projects");
  // The signal ends the request when the service does not answer in time.
  const { signal, ...init } = sent[0].init;
  assert.ok(signal instanceof AbortSignal && !signal.aborted);
  assert.deepEqual(init, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: "Bearer tk-1" },
    body: '{"name":"A","data":{"v":2}}',
  });

  session.authToken = null;
  const bare = answerWith(200, "{}");
  await apiRequest("GET", "/api/projects");
  const { signal: _, ...bareInit } = bare[0].init;
  assert.deepEqual(bareInit, {
    method: "GET",
    headers: { "Content-Type": "application/json" },
  });
});

test("apiRequest failures carry the user's message and keep the session unless it expired", async () => {
  const cases: [number, string, string][] = [
    [401, '{"error":"No autorizado"}', "No autorizado"],
    [401, "{}", "Error 401"],
    [500, '{"error":"Falla interna"}', "Falla interna"],
  ];
  for (const [status, text, message] of cases) {
    session.authToken = "tk";
    storeMap.set("auth_token", "tk");
    answerWith(status, text);
    await assert.rejects(apiRequest("GET", "/api/projects"), { message });
    assert.equal(session.authToken, "tk", text);
    assert.equal(storeMap.get("auth_token"), "tk", text);
  }
});

test("a body that is not JSON fails the call in Spanish, the parser's words after it, even with status 200", async () => {
  answerWith(200, "OK");
  let parserMessage = "";
  try {
    JSON.parse("OK");
  } catch (error) {
    parserMessage = (error as Error).message;
  }
  await assert.rejects(apiRequest("GET", "/api/projects"), {
    message: `la respuesta del servicio no se pudo leer (${parserMessage})`,
  });
});

test("a service that never answers fails the call with the network error after 30 s, and the request is ended", async (t) => {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  let signal: AbortSignal | undefined;
  g.fetch = (_target: string, init: RequestInit) => {
    signal = init.signal ?? undefined;
    return new Promise(() => undefined);
  };
  const call = apiRequest("POST", "/api/projects", { name: "A" });
  const outcome = call.then(
    () => "answered",
    (error: Error) => error.message,
  );
  await Promise.resolve();
  t.mock.timers.tick(29_999);
  assert.equal(signal?.aborted, false);
  t.mock.timers.tick(1);
  assert.equal(await outcome, "Error de red: el servicio no respondió en 30 segundos");
  assert.equal(signal?.aborted, true);
});

test("a request that cannot reach the service fails with the network error, the web view's words after it", async () => {
  g.fetch = async () => {
    throw new TypeError("Load failed");
  };
  await assert.rejects(apiRequest("GET", "/api/projects"), {
    message: "Error de red: no se pudo conectar con el servicio (Load failed)",
  });
});

test("an expired session signs out before the call fails", async () => {
  session.authToken = "old";
  storeMap.set("auth_token", "old");
  storeMap.set("auth_user", '{"name":"A"}');
  setUpDesign({ labels: [label("num", 1)] });
  answerWith(401, '{"error":"Sesión expirada","expired":true}');
  await assert.rejects(apiRequest("GET", "/api/projects"), {
    message: "Sesión expirada. Iniciá sesión nuevamente.",
  });
  assert.equal(session.authToken, null);
  assert.equal(storeMap.size, 0);
  assert.deepEqual(doc.labels, []);
});

test("sign-out clears the session, labels, selection, background and file; keeps the rest", async () => {
  session.authToken = "tk";
  session.currentUser = { name: "Ana" };
  storeMap.set("auth_token", "tk");
  storeMap.set("auth_user", '{"name":"Ana"}');
  storeMap.set("velumo_autosave", "{}");
  storeMap.set("vl_recent_files", "[]");
  setUpDesign({
    labels: [label("num", 1)],
    labelCounter: 1,
    canvasW: 500,
    canvasH: 300,
    background: {
      dataURL: "data:image/png;base64,AAAA",
      image: null,
      naturalW: 10,
      naturalH: 20,
    },
    pdf: { doc: { numPages: 3, getPage: async () => null }, currentPage: 2, totalPages: 3 },
    name: "Etiquetas",
    filePath: "/home/ana/etiquetas.vlmox",
  });
  // Two actions, the second one undone: one step to undo and one to redo; label 2 selected.
  transact(() => {
    insertLabels([label("text", 2)]);
    writeSelection(2, [2]);
    writeLabelCounter(2);
  });
  transact(() => {
    insertLabels([label("qr", 3)]);
    writeLabelCounter(3);
  });
  undoStep();
  announced.length = 0;

  doLogout();

  assert.equal(session.authToken, null);
  assert.equal(session.currentUser, null);
  assert.deepEqual([...storeMap.keys()].sort(), ["velumo_autosave", "vl_recent_files"]);
  assert.deepEqual(
    {
      labels: doc.labels,
      selectedId: doc.selectedId,
      bgDataURL: doc.bgDataURL,
      bgImage: doc.bgImage,
      bgNatural: [doc.bgNaturalW, doc.bgNaturalH],
      pdfDoc: doc.pdfDoc,
      currentFilePath: doc.currentFilePath,
    },
    {
      labels: [],
      selectedId: null,
      bgDataURL: null,
      bgImage: null,
      bgNatural: [0, 0],
      pdfDoc: null,
      currentFilePath: null,
    },
  );
  assert.deepEqual(
    {
      labelCounter: doc.labelCounter,
      size: [doc.canvasW, doc.canvasH],
      undo: doc.undoStack.length,
      redo: doc.redoStack.length,
      name: doc.currentProjectName,
    },
    {
      labelCounter: 3,
      size: [500, 300],
      undo: 1,
      redo: 1,
      name: "Etiquetas",
    },
  );
  // Every view shows the emptied design anew; it is no edit, so the backup copy keeps the design.
  assert.deepEqual(
    announced.map((r) => r.cause),
    ["signed-out"],
  );
  assert.equal(announced.some(isEdit), false);
  // An undo brings back the labels the design had before its newest step, background included.
  undoStep();
  assert.deepEqual(
    doc.labels.map((lb) => lb.id),
    [1],
  );
  assert.equal(doc.bgDataURL, "data:image/png;base64,AAAA");
  assert.equal(doc.labelCounter, 3);
  // And a redo gives back the emptied design the undo left.
  redoStep();
  assert.deepEqual([doc.labels, doc.bgDataURL], [[], null]);
});
