// The real program: the web view's stored keys live in a private per-user folder and survive.
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { makeUserFolders, startSession } from "./lib/webdriver.mjs";

const identifier =
  process.env.VELUMO_IDENTIFIER ??
  JSON.parse(readFileSync(new URL("../../velumo-settings.json", import.meta.url), "utf8"))
    .VELUMO_IDENTIFIER;

test("localStorage survives a restart, in a folder only the user may enter", async () => {
  const folders = makeUserFolders();
  try {
    const first = await startSession({ folders });
    try {
      await first.waitForDocument();
      await first.execute(
        "localStorage.setItem('vl_e2e_probe', 'Impresión 001'); sessionStorage.setItem('vl_session_ready', '1'); return 1;",
      );
    } finally {
      await first.quit({ keepFolders: true });
    }

    const dataFolder = join(folders.env.XDG_DATA_HOME, identifier);
    assert.equal(statSync(dataFolder).mode & 0o777, 0o700);

    const second = await startSession({ folders });
    try {
      await second.waitForDocument();
      const stored = await second.execute(
        "return [localStorage.getItem('vl_e2e_probe'), sessionStorage.getItem('vl_session_ready')];",
      );
      // The persistent store kept its key; the per-window store started empty.
      assert.deepEqual(stored, ["Impresión 001", null]);
    } finally {
      await second.quit({ keepFolders: true });
    }
  } finally {
    folders.remove();
  }
});
