// The real program used as a person uses it, without automation (WebKit hands print() of a driven
// page to nobody): a print run shows the system's print dialog, which with its default settings
// prints every sheet on one page of the design's own size, true to size.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, statSync, writeFileSync } from "node:fs";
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

// An A4 design of three sheets: the sheet number near the corner, and a black square of 10 mm whose
// top-left corner stands 200 mm from the page's left and top edges; a second square near the top,
// in sight on the design surface, shows that the design has opened.
const PX_PER_MM = 96 / 25.4;
const MARK_MM = 200;
const MARK_SIDE_MM = 10;
const SHEETS = 3;
const BLACK_SQUARE =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#000"/></svg>',
  );
const DESIGN = {
  v: 2,
  name: "Prueba de impresión",
  labels: [
    {
      id: 1,
      type: "num",
      name: "Número",
      x: 40,
      y: 40,
      from: 1,
      to: SHEETS,
      digits: 3,
    },
    {
      id: 2,
      type: "image",
      name: "Marca",
      x: MARK_MM * PX_PER_MM,
      y: MARK_MM * PX_PER_MM,
      boxW: MARK_SIDE_MM / 10,
      boxH: MARK_SIDE_MM / 10,
      imgFit: "fill",
      imgSrc: BLACK_SQUARE,
    },
    {
      id: 3,
      type: "image",
      name: "Señal",
      x: 300,
      y: 40,
      boxW: 1,
      boxH: 1,
      imgFit: "fill",
      imgSrc: BLACK_SQUARE,
    },
  ],
  canvasW: 794,
  canvasH: 1123,
  bgDataURL: null,
  ts: 1,
};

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

// Where the controls of the run are, read from a program of the same size driven by WebDriver, on
// the data folders the program under test then starts on: the design file goes into its recent
// files. The cookie banner's button is the sign that the designer is up: its program inserts and
// shows it last of all. Its colour at a spot beside the caption tells a screen that shows it.
async function controlSpots(folders, designFile) {
  const session = await startSession({ folders });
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
    const spots = await session.execute(
      `
      const centre = (el) => {
        const r = el.getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      };
      const accept = document.querySelector("#cookie-banner button[onclick='acceptAll()']");
      const box = accept.getBoundingClientRect();
      const spots = {
        ready: { x: Math.round(box.left + 4), y: Math.round(box.top + box.height / 2) },
        readyColour: getComputedStyle(accept).backgroundColor,
        projects: centre(document.querySelector("button.btn[onclick='openProjectsModal()']")),
        print: centre(document.querySelector("button[onclick='openPrintModal()']")),
      };
      recentFilesPush(arguments[0], "Prueba de impresión");
      openProjectsModal();
      spots.load = centre(document.querySelector("#projects-modal .project-row-load"));
      closeProjectsModal();
      return spots;`,
      [designFile],
    );
    Object.assign(
      spots,
      await session
        .settle(
          `loadDesktopFile(arguments[0], "Prueba de impresión").then(() => {
        // A spot inside the top square on the design surface: once black, the design is open.
        const r = document.querySelector("#lbl-3 .image-box").getBoundingClientRect();
        return { loaded: { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } };
      })`,
          [designFile],
        )
        .then((a) => a.value),
    );
    Object.assign(
      spots,
      await session.execute(`
      const centre = (el) => {
        const r = el.getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      };
      const spots = {};
      openPrintModal();
      spots.lastSheet = document.getElementById("p-to").value;
      spots.go = centre(document.querySelector("#print-modal button[onclick='doPrint()']"));
      closePrintModal();
      return spots;`),
    );
    const [r, g, b] = spots.readyColour.match(/\d+/g).map(Number);
    spots.readyColour = "#" + [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
    // The same spot read off the screen shows that page and screen agree on where things are.
    await waitUntil(() => showsReady(window, spots), {
      what: `the banner's ${spots.readyColour} on screen`,
    });
    return spots;
  } finally {
    await session.quit({ keepFolders: true });
  }
}

// The page's pixels at `dpi` as rows of grey levels, read from pdftoppm's PGM.
function pageGrey(pdf, page, dpi) {
  const pgm = execFileSync("pdftoppm", ["-gray", "-r", dpi, "-f", page, "-l", page, pdf], {
    maxBuffer: 256 * 1024 * 1024,
  });
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.toString("latin1", 0, 64));
  const [, width, height] = header.map(Number);
  return { width, height, pixels: pgm.subarray(header[0].length) };
}

// The box of the dark pixels in the page's right-hand lower part, in millimetres.
function markBoxMm({ width, height, pixels }, dpi) {
  const pxPerMm = dpi / 25.4;
  const from = Math.round(100 * pxPerMm);
  let [left, top, right, bottom] = [Infinity, Infinity, -1, -1];
  for (let y = from; y < height; y++) {
    for (let x = from; x < width; x++) {
      if (pixels[y * width + x] < 128) {
        left = Math.min(left, x);
        right = Math.max(right, x + 1);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y + 1);
      }
    }
  }
  return {
    left: left / pxPerMm,
    top: top / pxPerMm,
    right: right / pxPerMm,
    bottom: bottom / pxPerMm,
  };
}

test("a print run shows the system's print dialog, which prints every sheet to a PDF file", async (t) => {
  const folders = makeUserFolders();
  const designFile = join(folders.root, "Prueba de impresión.vlmox");
  writeFileSync(designFile, JSON.stringify(DESIGN));
  const spots = await controlSpots(folders, designFile);

  // The file printer writes output.pdf into the working folder.
  const program = spawn(hostBinary(), [], {
    cwd: folders.root,
    env: {
      ...process.env,
      GSETTINGS_BACKEND: "memory",
      HOME: folders.root,
      ...folders.env,
    },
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
  click(spots.projects);
  click(spots.load);
  await waitUntil(
    () => screenPixel(window.x + spots.loaded.x, window.y + spots.loaded.y) === "#000000",
    {
      what: "the design's black square on screen",
    },
  );
  click(spots.print);
  click(spots.go);

  // The print window carries the design's name; once its pictures are in, it calls print().
  await waitUntil(() => topLevelWindows().some((w) => w.title === DESIGN.name && w.width > 10), {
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
        return execFileSync("pdfinfo", [pdf], {
          encoding: "utf8",
          stdio: "pipe",
        });
      } catch {
        return false;
      }
    },
    { intervalMs: 500, what: "the printed file" },
  );
  const text = execFileSync("pdftotext", ["-layout", pdf, "-"], {
    encoding: "utf8",
  });
  // The dialog proposes the label's whole series, and every sheet of it was printed in order, one
  // page each.
  assert.equal(Number(spots.lastSheet), SHEETS);
  assert.deepEqual(
    text
      .split("\f")
      .map((page) => page.trim())
      .filter(Boolean),
    Array.from({ length: SHEETS }, (_, i) => String(i + 1).padStart(3, "0")),
  );
  const info = execFileSync("pdfinfo", ["-f", 1, "-l", SHEETS + 1, pdf], {
    encoding: "utf8",
  });
  assert.match(info, new RegExp(`^Pages:\\s+${SHEETS}$`, "m"));
  // Every page is the design's A4, 210 × 297 mm (595.28 × 841.89 pt).
  const sizes = [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts/gm)];
  assert.equal(sizes.length, SHEETS);
  for (const [, w, h] of sizes) {
    assert.ok(
      Math.abs(w - (210 * 72) / 25.4) < 0.5 && Math.abs(h - (297 * 72) / 25.4) < 0.5,
      `${w} x ${h} pt`,
    );
  }
  // Printed at 100 %: the square's corner lies 200 mm from each edge, and it is 10 mm wide.
  const dpi = 254;
  for (let page = 1; page <= SHEETS; page++) {
    const box = markBoxMm(pageGrey(pdf, page, dpi), dpi);
    const near = (mm, want) => Math.abs(mm - want) <= 0.3;
    assert.ok(
      near(box.left, MARK_MM) &&
        near(box.top, MARK_MM) &&
        near(box.right, MARK_MM + MARK_SIDE_MM) &&
        near(box.bottom, MARK_MM + MARK_SIDE_MM),
      `page ${page}: square at ${JSON.stringify(box)} mm`,
    );
  }

  // Printing leaves the print window open: only the user closes it.
  assert.ok(topLevelWindows().some((w) => w.title === DESIGN.name && w.width > 10));
  assert.equal(program.exitCode, null);
});
