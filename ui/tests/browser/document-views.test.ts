// The views follow what the document announces: a change to one label redraws that label alone, a
// list of 100,000 values stays one text behind a window of lines, and a large design is drawn frame
// by frame while the page keeps answering.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { openApp, shutdown, type App } from "./harness.ts";

let app: App;
before(async () => {
  app = await openApp();
});
after(async () => {
  await app.close();
  await shutdown();
});

const run = (expression: string) => app.page.evaluate(expression);

function load(labels: object[]): Promise<unknown> {
  return run(
    `applyProjectData(${JSON.stringify({ v: 2, name: "Prueba", labels, canvasW: 794, canvasH: 1123 })})`,
  );
}

const three = [
  { id: 1, type: "num", name: "Número", x: 20, y: 20, from: 1, to: 9 },
  { id: 2, type: "text", name: "Texto", x: 20, y: 120, varData: "a\nb" },
  { id: 3, type: "statictext", name: "Fijo", x: 20, y: 220, staticText: "Hola" },
];

/**
 * Runs `change` in the page and reports which parts of the page it touched: the label elements
 * (by id) whose subtree or attributes changed or that were replaced, the list rows, the values the
 * panel shows and whether the panel was built again.
 */
async function touchedBy(
  change: string,
): Promise<{ labels: string[]; list: boolean; panel: boolean; panelRebuilt: boolean }> {
  return (await run(`(async () => {
    const touched = new Set();
    const before = new Map(
      [...document.querySelectorAll("#canvas-wrapper .label-tag")].map((el) => [el.id, el]),
    );
    const watch = (root, name) => {
      const o = new MutationObserver((records) => { if (records.length) touched.add(name); });
      o.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
      return o;
    };
    const observers = [...before].map(([id, el]) => watch(el, id));
    observers.push(watch(document.getElementById("label-list"), "list"));
    const fields = () => [...document.querySelectorAll("#props-form input, #props-form textarea, #props-form select")];
    const fieldsBefore = fields();
    const valuesBefore = fieldsBefore.map((f) => f.value).join("|");
    ${change};
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    for (const o of observers) { o.takeRecords().length && o; o.disconnect(); }
    for (const [id, el] of before) if (!el.isConnected) touched.add(id);
    return {
      labels: [...touched].filter((t) => t.startsWith("lbl-")).sort(),
      list: touched.has("list"),
      panel: fields().map((f) => f.value).join("|") !== valuesBefore,
      panelRebuilt: fieldsBefore.some((f) => !f.isConnected),
    };
  })()`)) as { labels: string[]; list: boolean; panel: boolean; panelRebuilt: boolean };
}

test("a change to one label redraws that label only, and the panel's values only when it is the selected one", async () => {
  const cases: [
    string,
    string,
    { labels: string[]; list: boolean; panel: boolean; panelRebuilt: boolean },
  ][] = [
    [
      "a field of label 1",
      `setLabelField(1, "prefix", "N-")`,
      { labels: ["lbl-1"], list: false, panel: false, panelRebuilt: false },
    ],
    [
      "a field of the selected label 2",
      `setLabelField(2, "fontSize", 30)`,
      { labels: ["lbl-2"], list: false, panel: true, panelRebuilt: false },
    ],
    [
      "the name of label 3",
      `setLabelField(3, "name", "Otro")`,
      { labels: ["lbl-3"], list: true, panel: false, panelRebuilt: false },
    ],
    [
      "a field of an unknown label",
      `setLabelField(9, "prefix", "x")`,
      { labels: [], list: false, panel: false, panelRebuilt: false },
    ],
  ];
  for (const [name, change, expected] of cases) {
    await load(three);
    await run("selectLabel(2)");
    assert.deepEqual(await touchedBy(change), expected, name);
  }
});

test("several changes in one task redraw each view once, before the page is drawn again", async () => {
  await load(three);
  await run("selectLabel(null)");
  const seen = (await run(`(async () => {
    const list = document.getElementById("label-list");
    const panel = document.getElementById("props-form");
    const page = document.getElementById("canvas-wrapper");
    const count = (root, subtree) => {
      const records = [];
      const o = new MutationObserver((r) => records.push(...r));
      o.observe(root, { childList: true, subtree });
      return () => { records.push(...o.takeRecords()); o.disconnect(); return records; };
    };
    const listDone = count(list, false);
    const panelDone = count(panel, false);
    // Label elements sit in layers of the page: the whole subtree is watched.
    const pageDone = count(page, true);
    addLabel("num");
    addLabel("text");
    setLabelField(1, "prefix", "A-");
    setLabelField(1, "suffix", "-Z");
    selectLabel(3);
    const drawnDuringTask = document.querySelectorAll("#label-list .label-row").length;
    await new Promise((r) => requestAnimationFrame(r));
    const listRecords = listDone();
    const panelRecords = panelDone();
    const pageRecords = pageDone();
    return {
      drawnDuringTask,
      listRebuilds: listRecords.length,
      rows: list.querySelectorAll(".label-row").length,
      panelRebuilds: panelRecords.length,
      panelFor: document.getElementById("prop-name")?.value,
      labelsAdded: pageRecords
        .flatMap((r) => [...r.addedNodes])
        .filter((n) => n.classList?.contains("label-tag"))
        .map((n) => n.id)
        .sort(),
      label1Replaced: pageRecords.some((r) => [...r.removedNodes].some((n) => n.id === "lbl-1")),
      prefixShown: document.getElementById("lbl-1").textContent,
    };
  })()`)) as Record<string, unknown>;
  assert.deepEqual(seen, {
    drawnDuringTask: 3,
    listRebuilds: 1,
    rows: 5,
    panelRebuilds: 1,
    panelFor: "Fijo",
    labelsAdded: ["lbl-4", "lbl-5"],
    label1Replaced: false,
    prefixShown: "A-1-Z",
  });
});

test("a label added or deleted leaves every other label element as it was", async () => {
  await load(three);
  await run("selectLabel(null)");
  const added = await touchedBy(`addLabel("qr")`);
  assert.deepEqual(added.labels, []);
  assert.equal(await run(`document.querySelectorAll("#canvas-wrapper .label-tag").length`), 4);
  const deleted = await touchedBy("deleteLabel(1)");
  assert.deepEqual(deleted.labels, ["lbl-1"]);
  assert.equal(await run(`document.getElementById("lbl-1")`), null);
  // Undo brings the label back through the same announcements: its element and its row return.
  await run("undo()");
  assert.equal(await run(`!!document.getElementById("lbl-1")`), true);
  assert.equal(await run(`document.querySelectorAll("#label-list .label-row").length`), 4);
});

test("a list of 100,000 values is one text; the panel shows its count and an editable window of lines", async () => {
  await load(three);
  await run("selectLabel(2)");
  await run(
    `setLabelField(2, "varData", Array.from({ length: 100000 }, (_, i) => "v" + (i + 1)).join("\\n"))`,
  );
  const shown = (await run(`({
    count: document.querySelector(".prop-bigtext-count").textContent,
    lines: document.getElementById("prop-varData").value.split("\\n").length,
    first: document.getElementById("prop-varData").value.split("\\n")[0],
    label: document.getElementById("lbl-2").textContent,
  })`)) as Record<string, unknown>;
  assert.deepEqual(shown, {
    count: "100.000 líneas; se muestran de la 1 a la 500",
    lines: 500,
    first: "v1",
    label: "v1",
  });

  // The next window, edited: the change goes into the whole list at its place.
  await app.page.getByRole("button", { name: "Siguientes ▶" }).click();
  const area = app.page.locator("#prop-varData");
  assert.equal((await area.inputValue()).split("\n")[0], "v501");
  await area.fill((await area.inputValue()).replace("v501", "cambiado"));
  await area.blur();
  const data = (await run(`getProjectData().labels.find((l) => l.id === 2).varData`)) as string;
  const lines = data.split("\n");
  assert.deepEqual(
    [lines.length, lines[499], lines[500], lines[501]],
    [100000, "v500", "cambiado", "v502"],
  );
  assert.match(
    (await run(`document.querySelector(".prop-bigtext-count").textContent`)) as string,
    /^100\.000 líneas; se muestran de la 501 a la 1\.000$/,
  );

  // Back to a short list, the plain text area returns.
  await run(`setLabelField(2, "varData", "x\\ny")`);
  assert.equal(await run(`document.querySelector(".prop-bigtext")`), null);
  assert.equal(await area.inputValue(), "x\ny");
});

test("10,000 labels are drawn frame by frame with progress, and the whole design is there at the end", async () => {
  const labels = Array.from({ length: 10000 }, (_, i) => ({
    id: i + 1,
    type: i % 2 ? "num" : "statictext",
    name: "E" + (i + 1),
    x: (i % 50) * 15,
    y: Math.floor(i / 50) * 5,
  }));
  const figures = (await run(`(async () => {
    const record = ${JSON.stringify({ v: 2, name: "Grande", labels })};
    let sawProgress = false;
    const overlay = document.getElementById("loading");
    const watcher = new MutationObserver(() => {
      if (!overlay.hidden && /Cargando el diseño: [\\d.]+ de 10\\.000 etiquetas/.test(
        document.getElementById("loading-msg").textContent)) sawProgress = true;
    });
    watcher.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
    const started = performance.now();
    applyProjectData(record);
    // The views draw once the task's own code has run.
    await new Promise((r) => queueMicrotask(r));
    const drawnAtOnce = document.querySelectorAll("#canvas-wrapper .label-tag").length;
    while (document.documentElement.dataset.loading === "1") await new Promise((r) => setTimeout(r, 10));
    watcher.disconnect();
    return {
      drawnAtOnce,
      drawn: document.querySelectorAll("#canvas-wrapper .label-tag").length,
      rows: document.querySelectorAll("#label-list .label-row").length,
      overlayHidden: overlay.hidden,
      sawProgress,
      tookMs: performance.now() - started,
    };
  })()`)) as Record<string, number | boolean>;
  assert.ok((figures.drawnAtOnce as number) < 10000, `drawn at once: ${figures.drawnAtOnce}`);
  assert.equal(figures.drawn, 10000);
  assert.equal(figures.overlayHidden, true);
  // Progress shows once drawing takes more than a moment (300 ms): always, on a machine this slow.
  if ((figures.tookMs as number) > 1000) assert.equal(figures.sawProgress, true);
});

test("a list of 10,000 labels builds the rows near its view and scrolls through every one", async () => {
  const labels = Array.from({ length: 10000 }, (_, i) => ({
    id: i + 1,
    type: "num",
    name: "E" + (i + 1),
    x: 10,
    y: 10,
  }));
  await load(labels);
  const list = app.page.locator("#label-list");
  const rows = () =>
    run(
      `[...document.querySelectorAll("#label-list .label-row-name")].map((n) => n.textContent)`,
    ) as Promise<string[]>;
  const atTop = await rows();
  assert.equal(atTop[0], "E1");
  assert.ok(atTop.length < 200, `rows built: ${atTop.length}`);
  assert.equal(await app.page.locator("#label-count").textContent(), "10000");

  // The list is as tall as all its rows, so that its scroll bar tells where it stands.
  const heights = (await run(`(() => {
    const list = document.getElementById("label-list");
    const rows = list.querySelectorAll(".label-row");
    const top = (i) => rows[i].getBoundingClientRect().top;
    return { scroll: list.scrollHeight, pitch: top(1) - top(0) };
  })()`)) as { scroll: number; pitch: number };
  assert.ok(
    Math.abs(heights.scroll - 10000 * heights.pitch) < heights.pitch,
    JSON.stringify(heights),
  );

  // Scrolled to the end, the last rows are there, in order.
  await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
  await app.page.waitForFunction(() =>
    [...document.querySelectorAll("#label-list .label-row-name")].some(
      (n) => n.textContent === "E10000",
    ),
  );
  const atEnd = await rows();
  assert.deepEqual(atEnd.slice(-3), ["E9998", "E9999", "E10000"]);
  const last = await app.page.locator('#label-list .label-row[data-id="10000"]').boundingBox();
  const view = await list.boundingBox();
  assert.ok(
    last && view && last.y + last.height <= view.y + view.height + 1,
    "the last row is in view",
  );

  // A label chosen elsewhere brings its row into view, marked; a click on a row selects its label.
  await run("selectLabel(5000)");
  const chosen = app.page.locator('#label-list .label-row[data-id="5000"]');
  assert.equal(await chosen.getAttribute("class"), "label-row selected");
  const box = await chosen.boundingBox();
  const listBox = await list.boundingBox();
  assert.ok(
    box &&
      listBox &&
      box.y >= listBox.y - 1 &&
      box.y + box.height <= listBox.y + listBox.height + 1,
  );
  await app.page.locator('#label-list .label-row[data-id="5001"]').click();
  assert.equal(await run("getProjectData().labels.length"), 10000);
  assert.equal(
    await app.page.locator("#label-list .label-row.selected .label-row-name").textContent(),
    "E5001",
  );

  // A renamed label out of view shows its new name once its row is built.
  await run(`setLabelField(20, "name", "Renombrada")`);
  await list.evaluate((el) => (el.scrollTop = 0));
  await app.page.waitForFunction(() =>
    [...document.querySelectorAll("#label-list .label-row-name")].some(
      (n) => n.textContent === "Renombrada",
    ),
  );
});
