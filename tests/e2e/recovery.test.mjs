// The real program killed with unsaved work: the next start offers the design back, and taking it
// restores it; a design a file holds is not offered.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";

import { makeUserFolders, startSession } from "./lib/webdriver.mjs";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const startDesigner = async (folders) => {
  const session = await startSession({ folders });
  await session.waitForDesigner();
  return session;
};

/** Ends the program as a crash or a power cut would: no chance to save anything. */
async function killProgram(session) {
  process.kill(session.driver.program(), "SIGKILL");
  await session.quit({ keepFolders: true }).catch(() => undefined);
}

const offer = (session) =>
  session.execute(`
    const bar = document.getElementById("recover-bar");
    return bar && {
      text: bar.textContent,
      buttons: [...bar.querySelectorAll("button")].map((b) => b.textContent),
    };`);

describe("a killed run", () => {
  const folders = makeUserFolders();
  after(() => folders.remove());

  test("restarts with the offer to recover the unsaved design, which brings it back", async () => {
    let session = await startDesigner(folders);
    assert.equal(await offer(session), null, "a first start has nothing to offer");
    await session.execute(`
      addLabel("num");
      addLabel("text");
      return null;`);
    // The backup copy follows a change after the autosave delay; then the program dies.
    await session.waitFor(
      () =>
        session.execute(
          "const b = JSON.parse(localStorage.getItem('velumo_autosave') || 'null'); return !!b && b.labels.length === 2;",
        ),
      { what: "the backup copy" },
    );
    await killProgram(session);

    session = await startDesigner(folders);
    try {
      const shown = await session.waitFor(() => offer(session), { what: "the offer" });
      assert.match(shown.text, /diseño sin guardar.*2 etiquetas/);
      assert.deepEqual(shown.buttons, ["Recuperar el diseño sin guardar", "Descartar"]);
      assert.equal(await session.execute("return getProjectData().labels.length;"), 0);

      const button = await session.command("POST", "/element", {
        using: "css selector",
        value: "#recover-unsaved",
      });
      await session.command("POST", `/element/${Object.values(button)[0]}/click`, {});
      const recovered = await session.waitFor(
        () =>
          session.execute(`
            const labels = getProjectData().labels;
            return labels.length === 2 && {
              types: labels.map((lb) => lb.type),
              bar: !!document.getElementById("recover-bar"),
              info: document.getElementById("st-info").textContent,
            };`),
        { what: "the recovered design" },
      );
      assert.deepEqual(recovered, {
        types: ["num", "text"],
        bar: false,
        info: "Diseño recuperado: guardalo para conservarlo",
      });
    } finally {
      await session.quit({ keepFolders: true });
    }
  });

  test("a design saved to a file and killed during its autosave is not offered, and the file stays whole", async () => {
    const file = join(folders.root, "Guardado.vlmox");
    writeFileSync(
      file,
      JSON.stringify({ v: 2, name: "Guardado", labels: [], canvasW: 794, canvasH: 1123, bgDataURL: null, ts: 1 }),
    );
    let session = await startDesigner(folders);
    await session.execute("discardRecoveryOffer(); return null;");
    await session.settle(`loadDesktopFile(${JSON.stringify(file)}, "Guardado")`);
    await session.execute(`addLabel("qr"); return null;`);
    await session.waitFor(
      () => JSON.parse(readFileSync(file, "utf8")).labels.length === 1,
      { what: "the autosave to reach the file" },
    );
    await session.waitFor(
      () => session.execute("return localStorage.getItem('velumo_autosave_held') === '1';"),
      { what: "the backup copy marked as held by the file" },
    );
    // Changes keep coming and the program dies while their autosaves write.
    for (let i = 0; i < 6; i++) {
      await session.execute(`addLabel("num"); return null;`);
      await sleep(300 + i * 250);
    }
    await killProgram(session);
    const onDisk = JSON.parse(readFileSync(file, "utf8"));
    assert.equal(onDisk.name, "Guardado");
    assert.ok(onDisk.labels.length >= 1);

    session = await startDesigner(folders);
    try {
      const labelsOnDisk = JSON.parse(readFileSync(file, "utf8")).labels.length;
      const offered = await offer(session);
      // Offered only when it holds changes that had not reached the file.
      if (offered !== null) {
        const held = Number(/(\d+) etiquetas/.exec(offered.text)?.[1]);
        assert.ok(held > labelsOnDisk, `${offered.text} / ${labelsOnDisk} on disk`);
      }
      console.log(`file: ${labelsOnDisk} labels; offer: ${offered?.text ?? "none"}`);
    } finally {
      await session.quit({ keepFolders: true });
    }
  });
});
