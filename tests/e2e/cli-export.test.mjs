// The export command against the export dialog: the same project and choices give the same file,
// byte for byte, save what a file records of the moment it was made (a PDF's dates and document
// id, a ZIP entry's time). The dialog runs in the real window; the command beside it without any
// display of the tests' (it starts its own).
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

const HOST_BIN = process.env.VELUMO_HOST_BIN;

function runCommand(args) {
  const env = { ...process.env };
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
        project,
        "--out",
        fromCommand,
        "--format",
        c.format,
        ...c.args,
      ]);
      assert.equal(status, 0, stderr);

      if (c.file.endsWith(".pdf")) {
        assert.equal(timeless(fromCommand), timeless(fromDialog));
      } else if (c.file.endsWith(".zip")) {
        const names = zipEntries(fromDialog);
        assert.deepEqual(zipEntries(fromCommand), names);
        for (const name of names.filter((n) => !n.endsWith("/"))) {
          assert.ok(
            zipEntry(fromCommand, name).equals(zipEntry(fromDialog, name)),
            name,
          );
        }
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
});
