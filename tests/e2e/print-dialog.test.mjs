// The real program used as a person uses it, without automation (WebKit hands print() of a driven
// page to nobody): a print run shows the system's print dialog, which prints every sheet to a file.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { hostBinary, makeUserFolders, startSession } from "./lib/webdriver.mjs";
import {
  clickAt,
  focusWindow,
  pressKeys,
  resizeWindow,
  screenPixel,
  topLevelWindows,
  waitUntil,
} from "./lib/xdisplay.mjs";

// Wide enough for the whole toolbar, "🖨 Imprimir" included, to be on screen.
const WIDTH = 1900;
const HEIGHT = 900;

const mainWindow = () =>
  topLevelWindows().find((w) => w.title === "Velumo Desktop" && w.width >= 1280);

const showsReady = (window, spots) =>
  screenPixel(window.x + spots.ready.x, window.y + spots.ready.y) === spots.readyColour;

const widen = async () => {
  const window = await waitUntil(mainWindow, { what: "the main window" });
  resizeWindow(window, WIDTH, HEIGHT);
  return waitUntil(
    () => {
      const now = mainWindow();
      return now?.width === WIDTH && now.height === HEIGHT && now;
    },
    { what: "the main window to take the new size" },
  );
};

// Where the controls of the run are, read from a program of the same size driven by WebDriver. The
// cookie banner's button is the sign that the designer is up: its program inserts and shows it
// last of all. Its colour at a spot beside the caption tells a screen that shows it.
async function controlSpots() {
  const session = await startSession();
  try {
    await session.waitForDocument();
    const window = await widen();
    await session.waitFor(
      () =>
        session.execute(
          `return innerWidth === ${WIDTH} && !!document.querySelector("#cookie-banner.visible") &&
            document.getAnimations().length === 0;`,
        ),
      { what: "the designer with its cookie banner in place at the new width" },
    );
    const spots = await session.execute(`
      const centre = (el) => {
        const r = el.getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      };
      const accept = document.querySelector("#cookie-banner button[onclick='acceptAll()']");
      const box = accept.getBoundingClientRect();
      const spots = {
        ready: { x: Math.round(box.left + 4), y: Math.round(box.top + box.height / 2) },
        readyColour: getComputedStyle(accept).backgroundColor,
        addNumber: centre(document.querySelector("button[title='Número secuencial']")),
        print: centre(document.querySelector("button[onclick='openPrintModal()']")),
      };
      addLabel("num");
      openPrintModal();
      spots.lastSheet = document.getElementById("p-to").value;
      spots.go = centre(document.querySelector("#print-modal button[onclick='doPrint()']"));
      closePrintModal();
      return spots;`);
    const [r, g, b] = spots.readyColour.match(/\d+/g).map(Number);
    spots.readyColour = "#" + [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
    // The same spot read off the screen shows that page and screen agree on where things are.
    await waitUntil(() => showsReady(window, spots), {
      what: `the banner's ${spots.readyColour} on screen`,
    });
    return spots;
  } finally {
    await session.quit();
  }
}

test("a print run shows the system's print dialog, which prints every sheet to a PDF file", async (t) => {
  const spots = await controlSpots();

  const folders = makeUserFolders();
  // The file printer writes output.pdf into the working folder.
  const program = spawn(hostBinary(), [], {
    cwd: folders.root,
    env: { ...process.env, GSETTINGS_BACKEND: "memory", HOME: folders.root, ...folders.env },
    stdio: "ignore",
  });
  const ended = new Promise((done) => program.once("exit", done));
  t.after(async () => {
    program.kill("SIGKILL");
    await ended;
    folders.remove();
  });

  const window = await widen();
  await waitUntil(() => showsReady(window, spots), {
    timeoutMs: 60000,
    what: "the designer to show its cookie banner",
  });
  focusWindow(window);
  const click = (spot) => clickAt(window, spot.x, spot.y);
  click(spots.addNumber);
  click(spots.print);
  click(spots.go);

  // The print window carries the design's name; once its pictures are in, it calls print().
  await waitUntil(() => topLevelWindows().some((w) => w.title === "Sin título" && w.width > 10), {
    what: "the print window",
  });
  const dialog = await waitUntil(
    () =>
      topLevelWindows().find(
        (w) => (w.title === "Imprimir" || w.title === "Print") && w.width > 10,
      ),
    { what: "the system's print dialog" },
  );

  // The only printer of a machine without a print server is the file printer.
  focusWindow(dialog);
  pressKeys("Down", "Return");
  const pdf = join(folders.root, "output.pdf");
  // Written out when its size has stopped changing and it reads as a whole document.
  let size = -1;
  await waitUntil(
    () => {
      const now = existsSync(pdf) ? statSync(pdf).size : 0;
      const settled = now > 0 && now === size;
      size = now;
      if (!settled) return false;
      try {
        return execFileSync("pdfinfo", [pdf], { encoding: "utf8", stdio: "pipe" });
      } catch {
        return false;
      }
    },
    { intervalMs: 500, what: "the printed file" },
  );
  const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
  // The dialog proposes the new label's whole series, and every sheet of it was printed in order.
  const sheets = Number(spots.lastSheet);
  assert.ok(sheets > 1);
  assert.deepEqual(
    text.split(/\s+/).filter(Boolean),
    Array.from({ length: sheets }, (_, i) => String(i + 1).padStart(3, "0")),
  );

  // Printing leaves the print window open: only the user closes it.
  assert.ok(topLevelWindows().some((w) => w.title === "Sin título" && w.width > 10));
  assert.equal(program.exitCode, null);
});
