// The editing, import and large-project figures, measured inside the designer's page. Each is the
// source of an async function body, so that WebDriver (the real program) and Playwright (Chromium)
// run exactly the same code; each resolves with its figures.

// Shared helpers: a design of `count` labels of every type, statistics, and a heartbeat whose longest
// gap is the longest time the page could not run anything else (WebKit reports no long tasks).
const helpers = `
  const w = window;
  const types = ["num", "text", "statictext", "barcode", "qr", "image"];
  const design = (count) => ({
    v: 2,
    name: "bench",
    canvasW: 794,
    canvasH: 1123,
    labels: Array.from({ length: count }, (_, i) => ({
      id: i + 1, type: types[i % types.length], name: "Etiqueta " + (i + 1),
      x: 20 + (i % 10) * 70, y: 20 + (Math.floor(i / 10) % 20) * 50,
      from: 1, to: 100, increment: 1, digits: 3, padChar: "0", prefix: "", suffix: "",
      fontFamily: "Arial", fontSize: 14, fontBold: true, fontItalic: false, color: "#000000",
      align: "left", rotation: 0, varData: types[i % types.length] === "qr" ? "Nro {N}" : "A\\nB\\nC",
      staticText: "Texto fijo " + (i + 1), boxW: 1.5, boxH: 1, imgSrc: "", imgFit: "contain",
      imgFlipH: false, imgFlipV: false, bcType: "CODE128", bcHeight: 30, bcWidth: 1,
      bcShowText: true, qrSize: 40,
    })),
  });
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const heartbeat = () => {
    const beat = { last: performance.now(), maxGap: 0, on: true };
    const tick = () => {
      const now = performance.now();
      beat.maxGap = Math.max(beat.maxGap, now - beat.last);
      beat.last = now;
      if (beat.on) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    beat.reset = () => { beat.maxGap = 0; beat.last = performance.now(); };
    beat.stop = () => { beat.on = false; return beat.maxGap; };
    return beat;
  };
  const loaded = async (count) => {
    const start = performance.now();
    while (document.querySelectorAll("#canvas-wrapper .label-tag").length < count ||
           document.documentElement.dataset.loading === "1") {
      if (performance.now() - start > 600000) throw new Error("the design never finished loading");
      await sleep(5);
    }
  };
`;

/** Property change of one label with 200 on the page, as the panel makes it (redraw included). */
export const propChange = `${helpers}
  await w.applyProjectData(design(200));
  await loaded(200);
  await frame();
  const target = 97;
  w.selectLabel(target);
  const el = () => document.getElementById("lbl-" + target);
  w.setLabelField(target, "fontSize", 13);
  await null;
  el().getBoundingClientRect();
  const drawnBefore = el().outerHTML;
  // WebKit's clock ticks in whole milliseconds, so the edits are timed together and the time shared
  // out: one edit alone reads 0 or 1 ms.
  const edits = 200;
  const t = performance.now();
  for (let i = 0; i < edits; i++) {
    w.setLabelField(target, "fontSize", 14 + (i % 5));
    // The views draw once the task's own code has run: a microtask later.
    await null;
    el().getBoundingClientRect();
  }
  const ms = (performance.now() - t) / edits;
  // The figure counts only if the edits reached the drawing (13 pt at the start, 18 pt at the end).
  if (el().outerHTML === drawnBefore) throw new Error("the edits were not drawn");
  return { ms };
`;

/** One pointer step of a drag with 200 labels on the page (the layout it causes included). */
export const dragStep = `${helpers}
  await w.applyProjectData(design(200));
  await loaded(200);
  await frame();
  const dragged = 100;
  const el = () => document.getElementById("lbl-" + dragged);
  // Timed a drag at a time (WebKit's clock ticks in whole milliseconds), the first left out.
  let timed = 0;
  let steps = 0;
  for (let d = 0; d < 7; d++) {
    const r = el().getBoundingClientRect();
    const at = (x, y) => ({ bubbles: true, cancelable: true, button: 0,
      clientX: r.left + 5 + x, clientY: r.top + 5 + y });
    w.selectLabel(d % 2 ? 1 : 97);
    el().dispatchEvent(new MouseEvent("mousedown", at(0, 0)));
    el().getBoundingClientRect();
    const t = performance.now();
    for (let i = 1; i <= 10; i++) {
      window.dispatchEvent(new MouseEvent("mousemove", at(i, i / 2)));
      await null;
      el().getBoundingClientRect();
    }
    if (d > 0) {
      timed += performance.now() - t;
      steps += 10;
    }
    window.dispatchEvent(new MouseEvent("mouseup", at(10, 5)));
    await frame();
  }
  return { ms: timed / steps };
`;

/** Applying a 100,000-row column to a selected variable-text label: the longest blocked stretch. */
export const importApply = `${helpers}
  await w.applyProjectData({ v: 2, name: "bench", labels: [
    { id: 1, type: "text", name: "Texto 1", x: 40, y: 40, varData: "" }] });
  w.selectLabel(1);
  w.openImportCSVForLabel(1);
  const lines = ["Código;Descripción;Cantidad"];
  for (let i = 1; i <= 100000; i++) lines.push(String(i).padStart(6, "0") + ";Artículo número " + i + ";" + (i % 97));
  const file = new File([lines.join("\\r\\n") + "\\r\\n"], "datos.csv", { type: "text/csv" });
  const input = document.getElementById("import-csv-file");
  const files = new DataTransfer();
  files.items.add(file);
  input.files = files.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  const step2 = document.getElementById("csv-step-2");
  const start = performance.now();
  while (step2.hidden) {
    if (performance.now() - start > 600000) throw new Error("the file was never read");
    await sleep(20);
  }
  await sleep(200);
  const beat = heartbeat();
  await sleep(50);
  beat.reset();
  const t0 = performance.now();
  w.applyCSVData();
  const syncMs = performance.now() - t0;
  await frame();
  await frame();
  await sleep(500);
  const longest = beat.stop();
  const lb = w.getProjectData().labels[0];
  return { ms: Math.max(longest, syncMs), syncMs, values: lb.varData.split("\\n").length };
`;

/** Loading a design of 10,000 labels: time until every label is drawn, and the longest block. */
export const load10k = `${helpers}
  const record = design(10000);
  await frame();
  const beat = heartbeat();
  await sleep(50);
  beat.reset();
  const t0 = performance.now();
  w.applyProjectData(record);
  await loaded(10000);
  await frame();
  const ms = performance.now() - t0;
  await sleep(100);
  return { ms, longestTaskMs: beat.stop() };
`;

/**
 * One committed panel edit on a 10,000-label design, from the field's commit until the views have
 * drawn it (the label, the panel) and autosave has it; then one undo of that edit, as far. Means of
 * 20 edits: WebKit's clock counts whole milliseconds, and a mean of many readings is not bound to
 * them as a median is.
 */
export const propChange10k = `${helpers}
  await w.applyProjectData(design(10000));
  await loaded(10000);
  await frame();
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  // A numbering label in the middle of the list.
  const target = 5005;
  w.selectLabel(target);
  await frame();
  const el = () => document.getElementById("lbl-" + target);
  const edits = [];
  const undos = [];
  for (let i = 0; i < 20; i++) {
    const field = document.getElementById("prop-fontSize");
    field.value = String(15 + (i % 7));
    const t = performance.now();
    field.dispatchEvent(new Event("change", { bubbles: true }));
    // The views draw in a microtask of the same task, as after a real commit.
    await null;
    el().getBoundingClientRect();
    edits.push(performance.now() - t);
    await frame();
    const u = performance.now();
    w.undo();
    await null;
    el().getBoundingClientRect();
    undos.push(performance.now() - u);
    await frame();
    w.redo();
    w.selectLabel(target);
    await frame();
  }
  return { ms: mean(edits), undoMs: mean(undos) };
`;

/**
 * One edit on a large project opened from its file: the longest time the page could not run
 * anything else from the edit until autosave has written it. The open's own time and longest block
 * go with it.
 */
export const bigProjectEdit = (path) => `${helpers}
  const saved = () => (document.getElementById("st-save")?.textContent ?? "");
  let beat = heartbeat();
  await sleep(50);
  beat.reset();
  const t0 = performance.now();
  await w.loadDesktopFile(${JSON.stringify(path)}, "grande");
  while (!/cargado/.test(saved()) || document.documentElement.dataset.loading === "1") {
    if (performance.now() - t0 > 900000) throw new Error("the project never opened");
    await sleep(20);
  }
  const openMs = performance.now() - t0;
  const openBlockMs = beat.stop();
  await sleep(3000);
  beat = heartbeat();
  await sleep(100);
  beat.reset();
  const edited = w.labels.find((lb) => lb.type === "num").id;
  w.setLabelField(edited, "prefix", "B-");
  const t1 = performance.now();
  while (!/guardado \\d/.test(saved())) {
    if (/error/.test(saved())) throw new Error("the autosave failed: " + saved());
    if (performance.now() - t1 > 900000) throw new Error("the autosave never wrote");
    await sleep(20);
  }
  const writeMs = performance.now() - t1;
  await sleep(500);
  return { ms: beat.stop(), openMs, openBlockMs, writeMs };
`;
