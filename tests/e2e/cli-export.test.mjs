// The export command against the export dialog: the same project and choices give the same file,
// byte for byte, save what a file records of the moment it was made (a PDF's dates and document
// id, a ZIP entry's time). The dialog runs in the real window; the command beside it as a
// scheduled job on a server runs it: no display, and not even a PATH to find programs on.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startSession } from "./lib/webdriver.mjs";
import {
  catchAlerts,
  decodeTyped,
  exportThroughDialog,
  openDesign,
} from "./lib/output.mjs";
import { pngBytes } from "../support/pictures.mjs";

const HOST_BIN = process.env.VELUMO_HOST_BIN;

function runCommand(args) {
  const env = { ...process.env, PATH: "" };
  delete env.DISPLAY;
  delete env.XAUTHORITY;
  return new Promise((resolve) => {
    const child = spawn(HOST_BIN, args, {
      env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    child.on("close", (status) => resolve({ status, stderr }));
  });
}

/** A PDF without what records the moment it was written. */
function timeless(pdf) {
  return readFileSync(pdf)
    .toString("latin1")
    .replace(/\/(CreationDate|ModDate) *\([^)]*\)/g, "/$1 ()")
    .replace(/\/ID *\[ *<[0-9A-Fa-f]*> *<[0-9A-Fa-f]*> *\]/g, "/ID []");
}

const zipEntries = (zip) =>
  execFileSync("unzip", ["-Z1", zip], { encoding: "utf8" })
    .split("\n")
    .filter(Boolean);
const zipEntry = (zip, name) =>
  execFileSync("unzip", ["-p", zip, name], { maxBuffer: 1 << 28 });

const series = (last, digits) => ({ from: 1, to: last, increment: 1, digits });

/** A PNG data URL of w × h RGB pixels coloured by `pixel(x, y)` → [r, g, b]. */
const pngDataUrl = (w, h, pixel) =>
  "data:image/png;base64," + pngBytes(w, h, pixel).toString("base64");

/**
 * A design with a label of every type, over a picture background: numbers, a cycling text list
 * turned on its side, a centred box that wraps, two barcodes (one whose text EAN-13 refuses, drawn
 * as its red line), a QR code, a mirrored picture, a line and a filled frame.
 */
const everyType = {
  name: "Todas",
  bgDataURL: pngDataUrl(120, 170, (x, y) => [
    230 - (y % 40),
    220,
    200 + (x % 50),
  ]),
  labels: [
    {
      id: 1,
      type: "num",
      name: "Número",
      x: 40,
      y: 40,
      fontSize: 30,
      fontBold: true,
      prefix: "Nº ",
      ...series(3, 4),
    },
    {
      id: 2,
      type: "text",
      name: "Nombres",
      x: 700,
      y: 200,
      rotation: 90,
      fontSize: 22,
      fontItalic: true,
      fontFamily: "Liberation Sans",
      color: "#1a4d8f",
      varData: "Ana Gómez\n\nBeto Ruiz\nCaro Paz",
    },
    {
      id: 3,
      type: "statictext",
      name: "Bases",
      x: 60,
      y: 760,
      boxW: 7.5,
      boxH: 4,
      align: "center",
      fontFamily: "Liberation Serif",
      fontSize: 19,
      staticText:
        "Sorteo ante escribano público el 24 de diciembre a las 20 h en la sede del club",
    },
    {
      id: 4,
      type: "barcode",
      name: "Código",
      x: 40,
      y: 120,
      bcType: "CODE128",
      bcWidth: 2,
      bcHeight: 70,
      ...series(3, 8),
    },
    {
      id: 5,
      type: "barcode",
      name: "Mal",
      x: 40,
      y: 300,
      bcType: "EAN13",
      bcMode: "static",
      bcStatic: "ABC",
    },
    {
      id: 6,
      type: "qr",
      name: "QR",
      x: 460,
      y: 100,
      qrSize: 150,
      varData: "https://velumo.example/t/{N}",
      ...series(3, 4),
    },
    {
      id: 7,
      type: "image",
      name: "Logo",
      x: 420,
      y: 420,
      boxW: 4,
      boxH: 2,
      imgFit: "contain",
      imgFlipH: true,
      imgSrc: pngDataUrl(60, 40, (x, y) =>
        x < 20 ? [200, 30, 30] : y < 20 ? [30, 160, 60] : [20, 40, 200],
      ),
    },
    {
      id: 8,
      type: "line",
      name: "Corte",
      x: 40,
      y: 700,
      boxW: 15,
      strokeMm: 0.4,
      color: "#555555",
    },
    {
      id: 9,
      type: "rect",
      name: "Marco",
      x: 30,
      y: 30,
      boxW: 18,
      boxH: 25,
      strokeMm: 0.8,
      filled: false,
      color: "#000000",
    },
    {
      id: 10,
      type: "rect",
      name: "Fondo",
      x: 420,
      y: 600,
      boxW: 5,
      boxH: 2,
      filled: true,
      fill: "#ffe08a",
      strokeMm: 0.3,
    },
  ],
};
const design = {
  name: "Comparada",
  labels: [
    {
      id: 1,
      type: "num",
      name: "Número",
      x: 40,
      y: 40,
      fontSize: 28,
      fontBold: true,
      fontFamily: "DejaVu Sans",
      ...series(3, 4),
    },
    {
      id: 2,
      type: "barcode",
      name: "Código",
      x: 40,
      y: 120,
      bcType: "CODE128",
      bcMode: "serie",
      bcWidth: 3,
      bcHeight: 80,
      ...series(3, 8),
    },
    {
      id: 3,
      type: "qr",
      name: "QR",
      x: 460,
      y: 100,
      qrSize: 160,
      varData: "https://velumo.example/t/{N}",
      ...series(3, 4),
    },
    {
      id: 4,
      type: "statictext",
      name: "Pie",
      x: 40,
      y: 900,
      staticText: "Rifa anual\nCentro vecinal",
      boxW: 8,
      boxH: 3,
      fontFamily: "Liberation Serif",
      fontSize: 22,
      align: "center",
    },
  ],
};

describe("the export command makes the export dialog's file", () => {
  // Every case runs the command with no display and an empty PATH: it needs neither.
  let session;
  let folder;
  let project;
  before(async () => {
    session = await startSession();
    await session.waitForDesigner();
    await catchAlerts(session);
    folder = session.folders.root;
    project = await openDesign(session, folder, design);
  });
  after(() => session?.quit());

  /**
   * Exports the open design through the dialog and `projectFile` through the command with the same
   * choices; both must finish. Returns the two files.
   */
  async function bothWays(projectFile, c) {
    const fromDialog = join(folder, `dialogo-${c.file}`);
    const fromCommand = join(folder, `comando-${c.file}`);
    const outcome = await exportThroughDialog(session, {
      format: c.format,
      to: 3,
      target: fromDialog,
      ...c.dialog,
    });
    assert.ok(outcome.done, JSON.stringify(outcome));
    const { status, stderr } = await runCommand([
      "export",
      projectFile,
      "--out",
      fromCommand,
      "--format",
      c.format,
      ...c.args,
    ]);
    assert.equal(status, 0, stderr);
    return { fromDialog, fromCommand };
  }

  /** Both ZIPs hold the same entries with the same bytes; returns the entries' names. */
  function sameZips(fromDialog, fromCommand) {
    const names = zipEntries(fromDialog);
    assert.deepEqual(zipEntries(fromCommand), names);
    for (const name of names.filter((n) => !n.endsWith("/"))) {
      assert.ok(
        zipEntry(fromCommand, name).equals(zipEntry(fromDialog, name)),
        name,
      );
    }
    return names;
  }

  const cases = [
    { format: "vector-pdf", args: [], dialog: {}, file: "v.pdf" },
    {
      format: "pdf",
      args: ["--dpi", "300", "--from", "2"],
      dialog: { from: 2 },
      file: "r.pdf",
    },
    {
      format: "png",
      args: ["--no-background"],
      dialog: { background: false },
      file: "p.zip",
    },
    {
      format: "jpg",
      args: ["--dpi", "600", "--from", "3", "--to", "3"],
      dialog: { dpi: 600, from: 3, to: 3 },
      file: "j.jpg",
    },
  ];
  for (const c of cases) {
    test(`${c.format} ${c.args.join(" ")}`, async () => {
      const { fromDialog, fromCommand } = await bothWays(project, c);

      if (c.file.endsWith(".pdf")) {
        assert.equal(timeless(fromCommand), timeless(fromDialog));
      } else if (c.file.endsWith(".zip")) {
        const names = sameZips(fromDialog, fromCommand);
        const first = join(folder, "primera.png");
        execFileSync("sh", [
          "-c",
          `unzip -p "$0" "$1" > "$2"`,
          fromCommand,
          names.find((n) => n.endsWith("_0001.png")),
          first,
        ]);
        assert.deepEqual(decodeTyped(first), [
          "CODE-128:00000001",
          "QR-Code:https://velumo.example/t/0001",
        ]);
      } else {
        assert.ok(readFileSync(fromCommand).equals(readFileSync(fromDialog)));
        assert.deepEqual(decodeTyped(fromCommand), [
          "CODE-128:00000003",
          "QR-Code:https://velumo.example/t/0003",
        ]);
      }
    });
  }

  const everyTypeCases = [
    { format: "vector-pdf", args: [], dialog: {}, file: "todas.pdf" },
    {
      format: "png",
      args: ["--to", "2"],
      dialog: { to: 2 },
      file: "todas.zip",
    },
  ];
  for (const c of everyTypeCases) {
    test(`every label type over a picture, ${c.format}: the same bytes`, async () => {
      const allTypes = await openDesign(session, folder, everyType);
      const { fromDialog, fromCommand } = await bothWays(allTypes, c);
      if (c.file.endsWith(".pdf")) {
        assert.equal(timeless(fromCommand), timeless(fromDialog));
        // The wrapped box and the refused barcode's line are text of the page, as laid out.
        const text = execFileSync("pdftotext", [fromCommand, "-"], {
          encoding: "utf8",
        });
        for (const words of [
          "Nº 0002",
          "Beto Ruiz",
          "escribano",
          "Barcode: ",
        ]) {
          assert.ok(text.includes(words), `${words} in ${text}`);
        }
      } else {
        const names = sameZips(fromDialog, fromCommand);
        assert.equal(names.filter((n) => n.endsWith(".png")).length, 2);
      }
    });
  }
});
