// The real program: which link clicks go to the desktop's default application.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { makeUserFolders, startSession } from "./lib/webdriver.mjs";

// A stand-in default application for web, mail and phone addresses: it notes what it was given.
const installRecordingHandler = (folders) => {
  const opened = join(folders.root, "opened.txt");
  const applications = join(folders.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  const script = join(folders.root, "record-open.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const schemes = ["http", "https", "mailto", "tel", "file"];
  writeFileSync(
    join(applications, "record-open.desktop"),
    "[Desktop Entry]\nType=Application\nName=Record\n" +
      `Exec=${script} %u\n` +
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join("")}\n`,
  );
  mkdirSync(folders.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(folders.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\n" +
      schemes.map((s) => `x-scheme-handler/${s}=record-open.desktop`).join("\n") +
      "\n",
  );
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
};

describe("external links", () => {
  let session;
  let openedAddresses;
  before(async () => {
    const folders = makeUserFolders();
    openedAddresses = installRecordingHandler(folders);
    session = await startSession({ folders });
    await session.waitForDocument();
  });
  after(() => session?.quit());

  // Each row: the link, the click, and whether the host takes it (the page does not follow it).
  const clicks = [
    ["a new-window https link", { target: "_blank", href: "https://velumo.invalid/a" }, {}, true],
    [
      "the same with Alt down",
      { target: "_blank", href: "https://velumo.invalid/b" },
      { altKey: true },
      false,
    ],
    [
      "the same with Meta down",
      { target: "_blank", href: "https://velumo.invalid/c" },
      { metaKey: true },
      false,
    ],
    ["a same-window link", { href: "https://velumo.invalid/d" }, {}, false],
    ["a same-window link with Ctrl", { href: "https://velumo.invalid/e" }, { ctrlKey: true }, true],
    [
      "a same-window link with Shift",
      { href: "mailto:hola@velumo.invalid" },
      { shiftKey: true },
      true,
    ],
    [
      "a middle-button click",
      { target: "_blank", href: "https://velumo.invalid/f" },
      { button: 1 },
      false,
    ],
    ["a file: address", { target: "_blank", href: "file:///etc/hostname" }, {}, false],
    ["a link without address", { target: "_blank" }, {}, false],
    [
      "a click the page handled",
      { target: "_blank", href: "https://velumo.invalid/g", handled: true },
      {},
      false,
    ],
    [
      "a click inside the link",
      { target: "_blank", href: "tel:+541100000000", inner: true },
      {},
      true,
    ],
  ];

  test("hands exactly the qualifying clicks to the default application", async () => {
    const expected = [];
    for (const [what, link, modifiers, taken] of clicks) {
      const prevented = await session.execute(
        `const [link, modifiers] = arguments;
         const a = document.createElement("a");
         if (link.href) a.setAttribute("href", link.href);
         if (link.target) a.setAttribute("target", link.target);
         const inner = a.appendChild(document.createElement("span"));
         inner.textContent = "enlace";
         if (link.handled) a.addEventListener("click", (e) => e.preventDefault());
         document.body.appendChild(a);
         let prevented = null;
         const last = (e) => { prevented = e.defaultPrevented; e.preventDefault(); };
         window.addEventListener("click", last);
         (link.inner ? inner : a).dispatchEvent(new MouseEvent("click",
           { bubbles: true, cancelable: true, button: 0, ...modifiers }));
         window.removeEventListener("click", last);
         a.remove();
         return prevented;`,
        [link, modifiers],
      );
      assert.equal(prevented, taken || Boolean(link.handled), what);
      if (taken) expected.push(link.href);
    }
    // The host checks the address again: a page posting an address itself gets no further.
    await session.execute(
      "window.webkit.messageHandlers.velumoOpenExternal.postMessage('file:///etc/hostname'); return 1;",
    );
    // A real click through WebDriver takes the same path.
    await session.execute(`const a = document.createElement("a");
      a.id = "help"; a.href = "https://velumo.invalid/ayuda"; a.target = "_blank";
      a.textContent = "Ayuda"; a.style = "position:fixed;top:40px;left:40px;z-index:99999";
      document.body.appendChild(a); return 1;`);
    const element = await session.command("POST", "/element", {
      using: "css selector",
      value: "#help",
    });
    await session.command("POST", `/element/${Object.values(element)[0]}/click`, {});
    expected.push("https://velumo.invalid/ayuda");

    await session.waitFor(() => openedAddresses().length >= expected.length, {
      what: "the default application to be started",
    });
    await new Promise((done) => setTimeout(done, 500));
    assert.deepEqual(openedAddresses().sort(), expected.sort());
    assert.equal(await session.url(), "velumo://app/index.html");
    assert.equal((await session.windowHandles()).length, 1);
  });

  test("a data: frame cannot have the host open an address", async () => {
    const before = openedAddresses().length;
    // The frame posts to the handler itself, as a bare address and as the page's message with a
    // guessed key; then a link of the main frame proves the handler still answers the page.
    const frameScript = `
      const handler = window.webkit && window.webkit.messageHandlers.velumoOpenExternal;
      let posted = 0;
      if (handler) {
        handler.postMessage("https://velumo.invalid/desde-un-marco");
        handler.postMessage(JSON.stringify({ key: "0".repeat(32), address: "https://velumo.invalid/con-clave" }));
        posted = 2;
      }
      parent.postMessage({ posted }, "*");`;
    const posted = await session.settle(
      `new Promise((resolve) => {
        window.addEventListener("message", (e) => resolve(e.data.posted), { once: true });
        const frame = document.createElement("iframe");
        frame.src = "data:text/html," + encodeURIComponent("<script>" + arguments[0] + "</" + "script>");
        document.body.appendChild(frame);
      })`,
      [frameScript],
    );
    assert.equal(posted.value, 2, "the data: frame reached the handler");
    await session.execute(`const a = document.createElement("a");
      a.href = "https://velumo.invalid/despues"; a.target = "_blank";
      document.body.appendChild(a); a.click(); a.remove(); return 1;`);
    await session.waitFor(() => openedAddresses().length > before, {
      what: "the main frame's link to be opened",
    });
    await new Promise((done) => setTimeout(done, 500));
    assert.deepEqual(openedAddresses().slice(before), ["https://velumo.invalid/despues"]);
  });
});
