// The real program: a change to a design with a current file reaches that file on disk about 1.5 s
// later, and not before.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";

const AUTOSAVE_DELAY_MS = 1500;

describe("autosave", () => {
  let session;
  let file;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    file = join(session.folders.root, "Rifa de agosto.vlmox");
    const record = {
      v: 2,
      name: "Rifa de agosto",
      labels: [
        { id: 1, type: "num", name: "Número", x: 40, y: 40, from: 1, to: 50 },
      ],
      canvasW: 794,
      canvasH: 1123,
      bgDataURL: null,
      ts: 1,
    };
    writeFileSync(file, JSON.stringify(record));
  });
  after(() => session?.quit());

  const labelsOnDisk = () => JSON.parse(readFileSync(file, "utf8")).labels;

  test("writes the changed design into the current file after the delay", async () => {
    const opened = await session.settle(
      `loadDesktopFile(${JSON.stringify(file)}, "Rifa de agosto").then(() => currentFilePath)`,
    );
    assert.equal(opened.value, file);

    const changedAt = Date.now();
    await session.execute(`setLabelField(1, "prefix", "N-"); return null;`);

    const labels = await session.waitFor(
      () => {
        const now = labelsOnDisk();
        return now[0].prefix === "N-" && now;
      },
      { intervalMs: 20, what: "the autosave to reach the file" },
    );
    const delay = Date.now() - changedAt;
    console.log(`autosave reached the file ${delay} ms after the change`);
    // Never before the delay has run out; the upper side depends on the machine's load.
    assert.ok(delay >= AUTOSAVE_DELAY_MS - 50, `written after ${delay} ms`);
    assert.equal(labels.length, 1);

    const saveField = await session.execute(
      "return document.getElementById('st-save').textContent;",
    );
    assert.match(saveField, /^💾 guardado \d\d:\d\d$/);
    // The record on disk is the whole project: name and page as well.
    const record = JSON.parse(readFileSync(file, "utf8"));
    assert.equal(record.name, "Rifa de agosto");
    assert.equal(record.v, 2);
  });

  test("a move by keyboard reaches the file after the delay", async () => {
    await session.execute(`selectLabel(1); document.activeElement?.blur?.(); return null;`);
    const before = labelsOnDisk()[0].x;
    const SHIFT = "\uE008";
    const RIGHT = "\uE014";
    await session.command("POST", "/actions", {
      actions: [
        {
          type: "key",
          id: "teclado",
          actions: [
            { type: "keyDown", value: SHIFT },
            { type: "keyDown", value: RIGHT },
            { type: "keyUp", value: RIGHT },
            { type: "keyUp", value: SHIFT },
          ],
        },
      ],
    });
    const moved = await session.execute("return labels[0].x;");
    assert.equal(moved, before + 10);
    const labels = await session.waitFor(
      () => {
        const now = labelsOnDisk();
        return now[0].x === moved && now;
      },
      { intervalMs: 50, what: "the keyboard move to reach the file" },
    );
    assert.equal(labels[0].prefix, "N-");
  });
});
