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
  typeText,
  waitUntil,
} from "./lib/xdisplay.mjs";

// Wide enough for the whole toolbar, "🖨 Imprimir" included, to be on screen.
const WIDTH = 1900;
const HEIGHT = 900;
const SHEETS = 3;

const mainWindow = () =>
  topLevelWindows().find((w) => w.title === "Velumo Desktop" && w.width >= 1280);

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

// Where the controls of the run are, read from a program of the same size driven by WebDriver,
// with a spot of the toolbar's ground and its colour: the screen shows it once the designer is up.
async function controlSpots() {
  const session = await startSession();
  try {
    await session.waitForDocument();
    await session.waitFor(
      () => session.execute("return document.documentElement.dataset.ready === '1';"),
      { what: "the designer to start" },
    );
    const window = await widen();
    await session.waitFor(() => session.execute(`return innerWidth === ${WIDTH};`), {
      what: "the page to take the new width",
    });
    const spots = await session.execute(`
      const centre = (el) => {
        const r = el.getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      };
      const bar = document.getElementById("toolbar-tools");
      const ground = bar.getBoundingClientRect();
      const spots = {
        ground: { x: Math.round(ground.left + 2), y: Math.round(ground.top + 2) },
        groundColour: (() => {
          // The first ground that is painted, from the toolbar outwards.
          for (let el = bar; el; el = el.parentElement) {
            const colour = getComputedStyle(el).backgroundColor;
            if (!(colour.startsWith("rgba") && colour.endsWith(", 0)"))) return colour;
          }
          return "rgb(255, 255, 255)";
        })(),
        addNumber: centre(document.querySelector("button[onclick=\\"addLabel('num')\\"]")),
        print: centre(document.querySelector("button[onclick='openPrintModal()']")),
      };
      addLabel("num");
      openPrintModal();
      spots.lastSheet = centre(document.getElementById("p-to"));
      spots.go = centre(document.querySelector("#print-modal button[onclick='doPrint()']"));
      return spots;`);
    const [r, g, b] = spots.groundColour.match(/\d+/g).map(Number);
    spots.groundColour = "#" + [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
    // The same spot read off the screen shows that the two agree on where things are.
    await waitUntil(
      () =>
        screenPixel(window.x + spots.ground.x, window.y + spots.ground.y) === spots.groundColour,
      {
        what: `the toolbar's ${spots.groundColour} on screen`,
      },
    );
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
  const { ground } = spots;
  await waitUntil(
    () => screenPixel(window.x + ground.x, window.y + ground.y) === spots.groundColour,
    {
      timeoutMs: 60000,
      what: "the designer to show its toolbar",
    },
  );
  focusWindow(window);
  const click = (spot) => clickAt(window, spot.x, spot.y);
  click(spots.addNumber);
  click(spots.print);
  click(spots.lastSheet);
  pressKeys("ctrl+a");
  typeText(String(SHEETS));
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
  await waitUntil(
    () => {
      if (!existsSync(pdf) || statSync(pdf).size === 0) return false;
      try {
        return execFileSync("pdfinfo", [pdf], { encoding: "utf8" });
      } catch {
        return false; // still being written
      }
    },
    { what: "the printed file" },
  );
  const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
  assert.deepEqual(text.split(/\s+/).filter(Boolean), ["001", "002", "003"]);

  // Printing leaves the print window open: only the user closes it.
  assert.ok(topLevelWindows().some((w) => w.title === "Sin título" && w.width > 10));
  assert.equal(program.exitCode, null);
});
