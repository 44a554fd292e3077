// The real program killed with unsaved work: the next start offers the design back, and taking it
// restores it; a design a file holds is not offered.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";

import { chooseBackground } from "./lib/designer.mjs";
import { noisePng } from "./lib/fixtures.mjs";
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

  test("an unsaved design with an 8 MB background is offered back whole", async () => {
    const own = makeUserFolders();
    const picture = join(own.root, "escaneo.png");
    writeFileSync(picture, noisePng(1700, 1600));
    const bytes = readFileSync(picture);
    assert.ok(bytes.length > 8_000_000, "fixture: an 8 MB PNG");
    const sha256 = createHash("sha256").update(bytes).digest("hex");
    try {
      let session = await startDesigner(own);
      await session.execute(`addLabel("num"); return null;`);
      await chooseBackground(session, picture);
      // Far past what the persistent store holds: the copy goes to the data folder.
      await session.waitFor(
        () =>
          session.execute(
            "return bgNaturalW === 1700 && localStorage.getItem('velumo_autosave_file') === '1';",
          ),
        { timeoutMs: 120_000, intervalMs: 250, what: "the backup copy with the background" },
      );
      assert.equal(await session.execute("return document.getElementById('st-backup').hidden;"), true);
      await killProgram(session);

      session = await startDesigner(own);
      try {
        const shown = await session.waitFor(() => offer(session), { what: "the offer" });
        assert.match(shown.text, /diseño sin guardar.*1 etiqueta/);
        const button = await session.command("POST", "/element", {
          using: "css selector",
          value: "#recover-unsaved",
        });
        await session.command("POST", `/element/${Object.values(button)[0]}/click`, {});
        await session.waitFor(
          () => session.execute("return bgNaturalW === 1700 && labels.length === 1;"),
          { timeoutMs: 120_000, intervalMs: 250, what: "the recovered design with its background" },
        );
        // The background is the file's own bytes, every one of them.
        const recovered = await session.settle(`(async () => {
          const url = getProjectData().bgDataURL;
          const binary = atob(url.slice(url.indexOf(",") + 1));
          const bytes = new Uint8Array(binary.length);
          for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
          const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
          return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
        })()`);
        assert.equal(recovered.value, sha256);
      } finally {
        await session.quit({ keepFolders: true });
      }
    } finally {
      await own.remove();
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
