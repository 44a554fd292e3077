// The real program against the local stand-in of the account service, through the host's own
// relay: a first start without a token obtains a desktop session, reloads once and shows the user.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { STANDIN_HOST_BIN as BINARY, startStandin } from "./lib/standin.mjs";
import { startSession } from "./lib/webdriver.mjs";

let standin;
const admin = (method, path) => standin.admin(method, path);

const received = async () =>
  (await admin("GET", "/__admin/requests")).requests.map(({ method, path, headers, body }) => ({
    method,
    path,
    authorization: headers.authorization,
    body,
  }));

describe("the account service through the program's relay", () => {
  before(async () => {
    standin = await startStandin();
  });
  after(() => standin?.stop());

  test("a first start obtains a desktop session, reloads once and shows the user badge", async () => {
    const session = await startSession({ binary: BINARY });
    try {
      await session.waitForDocument();
      const badge = await session.waitFor(
        () =>
          session.execute(`
            const badge = document.getElementById("user-badge");
            return badge && badge.classList.contains("show") && {
              name: document.getElementById("user-name-badge").textContent,
              initial: document.getElementById("user-initial").textContent,
              token: localStorage.getItem("auth_token"),
              user: JSON.parse(localStorage.getItem("auth_user") || "null"),
              navigation: performance.getEntriesByType("navigation")[0].type,
            };`),
        { timeoutMs: 60000, what: "the user badge" },
      );
      assert.equal(badge.name, "Velumo");
      assert.equal(badge.initial, "V");
      assert.equal(badge.user.name, "Velumo Desktop");
      // The session came first; the page then reloaded to take it into use.
      assert.equal(badge.navigation, "reload");
      assert.match(badge.token, /^.+$/);

      // A moment later the same page is there and nothing has asked again: one session, one reload.
      await session.execute("window.__samePage = true;");
      await new Promise((done) => setTimeout(done, 1500));
      assert.equal(await session.execute("return window.__samePage === true;"), true);
      const log = await received();
      const sessions = log.filter((r) => r.path === "/api/auth/desktop-session");
      assert.equal(sessions.length, 1);
      assert.equal(sessions[0].method, "POST");
      assert.equal(sessions[0].authorization, undefined);
      assert.match(JSON.parse(sessions[0].body).hardware_id, /^[0-9a-f]{32}$/);
      // After the reload the saved session is checked with the token the service issued.
      const checks = log.filter((r) => r.path === "/api/auth/me");
      assert.ok(checks.length >= 1);
      assert.ok(
        checks.every((r) => r.method === "GET" && r.authorization === `Bearer ${badge.token}`),
      );
    } finally {
      await session.quit();
    }
  });
});
