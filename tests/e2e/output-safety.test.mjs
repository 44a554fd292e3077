// The real program never leaves half an export behind: killed in the middle of a run it leaves no
// file at the target and an older file of that name as it was; on a full disk it says so in Spanish
// and leaves no file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";
import { waitUntil } from "./lib/xdisplay.mjs";
import {
  answerSaveDialog,
  catchAlerts,
  exportThroughDialog,
  openDesign,
  windowsNow,
} from "./lib/output.mjs";

const design = (sheets) => ({
  name: "Seguridad",
  labels: [
    {
      id: 1,
      type: "num",
      name: "Número",
      x: 40,
      y: 40,
      from: 1,
      to: sheets,
      digits: 4,
    },
    {
      id: 2,
      type: "barcode",
      name: "Código",
      x: 40,
      y: 100,
      from: 1,
      to: sheets,
      digits: 8,
    },
    {
      id: 3,
      type: "qr",
      name: "QR",
      x: 400,
      y: 100,
      qrSize: 120,
      varData: "https://velumo.example/t/{N}",
      from: 1,
      to: sheets,
      digits: 4,
    },
  ],
});

async function designer(folder) {
  const session = await startSession();
  await session.waitForDesigner();
  await catchAlerts(session);
  await openDesign(session, folder, design(500));
  return session;
}

const OLD_CONTENT = "%PDF-1.4 an older export the user keeps\n";

for (const older of [false, true]) {
  test(`killed in the middle of an export: ${older ? "the older file of that name intact" : "no file at the target"}`, async () => {
    const folder = mkdtempSync(join(tmpdir(), "velumo-kill-"));
    const session = await designer(folder);
    try {
      const target = join(folder, "Seguridad.pdf");
      if (older) writeFileSync(target, OLD_CONTENT);
      const before = readdirSync(folder).sort();
      // A long raster run, so that the program is killed well inside it.
      const windows = windowsNow();
      await session.execute(
        `openExportModal();
         document.querySelector(arguments[0]).click();
         document.getElementById("exp-from").value = "1";
         document.getElementById("exp-to").value = "500";
         document.getElementById("exp-scale").value = "600";
         setTimeout(() => document.getElementById("exp-run-btn").click(), 0);
         return null;`,
        [`#export-modal [onclick="setExportFormat('pdf')"]`],
      );
      await answerSaveDialog(target, windows);
      await session.waitFor(
        () =>
          session.execute(
            `const m = /(\\d+) de (\\d+)/.exec(document.getElementById("exp-progress-text")?.textContent ?? "");
             return !!m && Number(m[1]) >= 3;`,
          ),
        { timeoutMs: 120000, what: "the run to be a few sheets in" },
      );
      const program = session.driver.program();
      process.kill(program, "SIGKILL");
      const ended = () => {
        try {
          return / [ZX] /.test(readFileSync(`/proc/${program}/stat`, "utf8"));
        } catch {
          return true;
        }
      };
      await waitUntil(ended, { what: "the program to end" });
      // Nothing new in the folder, under the target's name or any other.
      assert.deepEqual(readdirSync(folder).sort(), before);
      if (older) assert.equal(readFileSync(target, "utf8"), OLD_CONTENT);
    } finally {
      await session.quit().catch(() => {});
      rmSync(folder, { recursive: true, force: true });
    }
  });
}

test("a target folder on a full disk: the Spanish message, and no file", async (t) => {
  if (process.getuid?.() !== 0) {
    t.skip("mounting a small file system needs root");
    return;
  }
  const root = mkdtempSync(join(tmpdir(), "velumo-full-"));
  const folder = join(root, "disco");
  mkdirSync(folder);
  execFileSync("mount", ["-t", "tmpfs", "-o", "size=256k,mode=0777", "tmpfs", folder]);
  let session;
  try {
    // Filled to the last block.
    try {
      execFileSync("dd", ["if=/dev/zero", `of=${join(folder, "relleno")}`, "bs=4k"], {
        stdio: "ignore",
      });
    } catch {
      // dd stops at "No space left on device", as wanted.
    }
    session = await designer(root);
    const before = readdirSync(folder).sort();
    const target = join(folder, "Seguridad.pdf");
    const outcome = await exportThroughDialog(session, {
      format: "vector-pdf",
      to: 20,
      background: false,
      target,
      timeoutMs: 120000,
    });
    const said = `${outcome.failed ?? ""} ${outcome.stopped ?? ""}`;
    assert.ok(!outcome.done, `the run reported success: ${JSON.stringify(outcome)}`);
    assert.match(said, /No se pudo escribir/);
    assert.match(said, /espacio/i);
    assert.deepEqual(readdirSync(folder).sort(), before);
  } finally {
    await session?.quit().catch(() => {});
    execFileSync("umount", [folder]);
    rmSync(root, { recursive: true, force: true });
  }
});
