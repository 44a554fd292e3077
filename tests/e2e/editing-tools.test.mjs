// The editing tools in the real window: Shift+click selection, labels copied and pasted through the
// desktop's clipboard, and the keys of a field left to the field.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { startSession, topLevelWindows } from "./lib/webdriver.mjs";
import { focusWindow, pressKeys, waitUntil } from "./lib/xdisplay.mjs";
import { execFileSync } from "node:child_process";

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { timeout: 20000 });

describe("editing tools", () => {
  let session;
  let window;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    window = await waitUntil(() =>
      topLevelWindows().find((w) => w.title === "Velumo Desktop" && w.width >= 900),
    );
    focusWindow(window);
  });
  after(() => session?.quit());

  const labelCount = () => session.execute("return window.getProjectData().labels.length");
  const selectedCount = () =>
    session.execute("return document.querySelectorAll('.label-tag.selected').length");

  /** Clicks the middle of an element as a person would, Shift held when asked. */
  async function clickElement(elementId, shift = false) {
    const r = await session.execute(
      `const b = document.getElementById(arguments[0]).getBoundingClientRect();
       return { x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) };`,
      [elementId],
    );
    const view = await session.execute("return { w: window.innerWidth, h: window.innerHeight }");
    // The web view fills the bottom of the window: its top is the window's height less the view's.
    const top = window.height - view.h;
    if (shift) xdotool("keydown", "shift");
    xdotool("mousemove", "--window", window.id, r.x, r.y + top, "click", "1");
    if (shift) xdotool("keyup", "shift");
  }
  const clickLabel = (id, shift = false) => clickElement("lbl-" + id, shift);

  test("Shift+click selects two labels; Ctrl+C and Ctrl+V paste copies through the clipboard", async () => {
    await session.execute(`
      addLabel("num");
      addLabel("qr");
      setLabelField(2, "x", 400);
      setLabelField(2, "y", 300);`);
    await clickLabel(1);
    await clickLabel(2, true);
    await waitUntil(async () => (await selectedCount()) === 2);
    pressKeys("ctrl+c");
    pressKeys("ctrl+v");
    await waitUntil(async () => (await labelCount()) === 4, {
      what: "the pasted labels",
    });
    const pasted = await session.execute(
      "return window.getProjectData().labels.slice(2).map((lb) => [lb.type, lb.x, lb.y])",
    );
    assert.deepEqual(pasted, [
      ["num", 75, 74],
      ["qr", 420, 320],
    ]);
    const shot = await session.command("GET", "/screenshot");
    writeFileSync(
      process.env.VELUMO_SHOT ?? "/tmp/velumo-editing-tools.png",
      Buffer.from(shot, "base64"),
    );
    pressKeys("ctrl+z");
    await waitUntil(async () => (await labelCount()) === 2, {
      what: "the paste undone",
    });
  });

  test("in a panel field, Delete, the arrows and Ctrl+V stay the field's", async () => {
    await clickLabel(1);
    await waitUntil(() => session.execute("return !!document.getElementById('prop-name')"));
    await clickElement("prop-name");
    await waitUntil(() => session.execute("return document.activeElement.id === 'prop-name'"));
    focusWindow(window);
    // Ctrl+V pastes the copied text into the field, as in any field.
    pressKeys("End", "A", "B", "Left", "Delete", "ctrl+v", "Up");
    await waitUntil(() =>
      session.execute("return document.getElementById('prop-name').value.includes('1A{')"),
    );
    const state = await session.execute(
      "return window.getProjectData().labels.map((lb) => [lb.id, lb.x, lb.y])",
    );
    assert.deepEqual(state, [
      [1, 55, 54],
      [2, 400, 300],
    ]);
  });

  test("the toolbar adds a line and a rectangle, drawn at their size in the panel's millimetres", async () => {
    await clickElement("btn-add-line");
    await clickElement("btn-add-rect");
    await waitUntil(async () => (await labelCount()) === 4, { what: "the two shapes" });
    const shapes = await session.execute(
      `return [...document.querySelectorAll(".label-line, .label-rect")].map((el) => {
         const bars = el.querySelector("svg.label-art path")?.getAttribute("d") ?? "";
         return [
           el.className.includes("label-rect") ? "rect" : "line",
           Math.round(parseFloat(el.style.width)),
           (bars.match(/M/g) ?? []).length,
         ];
       });`,
    );
    // 5 cm on a page of 794 px for 210 mm; a line is one bar, an unfilled frame four.
    assert.deepEqual(shapes, [
      ["line", 189, 1],
      ["rect", 189, 4],
    ]);
    assert.equal(
      await session.execute("return document.getElementById('prop-strokeMm').value"),
      "0.3",
    );
    const shot = await session.command("GET", "/screenshot");
    writeFileSync(
      process.env.VELUMO_SHAPES_SHOT ?? "/tmp/velumo-shapes.png",
      Buffer.from(shot, "base64"),
    );
  });

  test("rulers show beside the page at any zoom; the grid and zoom to fit answer", async () => {
    await clickElement("btn-grid");
    for (const zoom of [2, 1]) {
      await session.execute("setZoom(arguments[0])", [zoom]);
      await session.execute(
        "document.getElementById('canvas-area').scrollTo({ left: 0, top: 0, behavior: 'instant' })",
      );
      await new Promise((done) => setTimeout(done, 300));
      const place = await session.execute(
        `const area = document.getElementById("canvas-area").getBoundingClientRect();
         const top = document.querySelector(".page-ruler-top").getBoundingClientRect();
         const left = document.querySelector(".page-ruler-left").getBoundingClientRect();
         return { inside: top.top >= area.top && left.left >= area.left,
                  height: Math.round(top.height), marks: document.querySelectorAll(".page-ruler text").length };`,
      );
      assert.deepEqual(place, { inside: true, height: 16 * zoom, marks: 21 + 29 }, `zoom ${zoom}`);
    }
    await clickElement("btn-zoom-fit");
    const shot = await session.command("GET", "/screenshot");
    writeFileSync(
      process.env.VELUMO_RULERS_SHOT ?? "/tmp/velumo-rulers.png",
      Buffer.from(shot, "base64"),
    );
    assert.equal(await session.execute("return document.querySelectorAll('.grid-on').length"), 1);
    await clickElement("btn-grid");
  });
});
