// The 10-up raffle made as a person makes it in the real window, from an empty page to a 50-sheet
// vector PDF, one user action per step (a click, a value typed into a field, a drag, the save
// dialog's answer), at most fifteen; the file's first and last sheets are read back with zbarimg.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { startDesigner } from "./lib/designer.mjs";
import { readRaffleTicket } from "./lib/output.mjs";
import { actionLog, clickOn, elementOf, exportVectorPdf, typeInto } from "./lib/person.mjs";

const SHEETS = 50;
let session;
const dir = mkdtempSync(join(tmpdir(), "velumo-rifa-"));

before(async () => {
  session = await startDesigner();
  // The window as it stands on a full-HD screen: the whole properties panel shows above the
  // first-start cookie notice, which is left as it is.
  await session.command("POST", "/window/rect", { x: 0, y: 0, width: 1920, height: 1080 });
});

after(async () => {
  await session?.quit();
  rmSync(dir, { recursive: true, force: true });
});

const { act, names: actions, toString: listed } = actionLog();
const click = (selector) => () => clickOn(session, selector);
const type = (selector, text) => () => typeInto(session, selector, text);
/** The pointer pressed on an element and moved by (dx, dy) before it is let go. */
const drag = (selector, dx, dy) => async () => {
  const rect = await session.command(
    "GET",
    `/element/${await elementOf(session, selector)}/rect`,
  );
  const x = Math.round(rect.x + Math.min(10, rect.width / 2));
  const y = Math.round(rect.y + Math.min(10, rect.height / 2));
  await session.command("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: "viewport", x, y },
          { type: "pointerDown", button: 0 },
          {
            type: "pointerMove",
            origin: "pointer",
            x: dx / 2,
            y: dy / 2,
            duration: 100,
          },
          {
            type: "pointerMove",
            origin: "pointer",
            x: dx / 2,
            y: dy / 2,
            duration: 100,
          },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
  await session.command("DELETE", "/actions");
};

test("an empty page becomes a 50-sheet raffle PDF, to cut and stack, in fifteen actions", async () => {
  const target = join(dir, "rifa.pdf");
  await act("＋ Número", click(`button[onclick="addLabel('num')"]`));
  await act("Prefijo fijo: «Nº »", type("#prop-prefix", "Nº "));
  await act("Dígitos: 4", type("#prop-digits", "4"));
  await act("＋ QR", click(`button[onclick="addLabel('qr')"]`));
  await act("Datos QR: «RIFA-{N}»", type("#prop-varData", "RIFA-{N}"));
  await act("Dígitos: 4", type("#prop-digits", "4"));
  await act(
    "arrastrar el QR a la derecha del boleto",
    drag("#lbl-2", 170, -10),
  );
  await act("＋ Texto Fijo", click(`button[onclick="addLabel('statictext')"]`));
  await act("▦ Repetir en la hoja", click("#btn-repeat"));
  await act("Hojas de la tirada: 50", type("#rp-sheets", String(SHEETS)));
  await act("Aplicar", click("#rp-apply"));
  await exportVectorPdf(session, act, target, { timeoutMs: 300000 });
  console.log(listed());
  assert.ok(actions.length <= 15, `${actions.length} acciones`);

  const info = execFileSync("pdfinfo", [target], { encoding: "utf8" });
  assert.match(info, new RegExp(`^Pages: +${SHEETS}$`, "m"));
  // Each ticket read on its own, as a person checks a cut stack: slot by slot.
  for (const sheet of [1, SHEETS]) {
    for (let slot = 0; slot < 10; slot++) {
      const ticket = String(sheet + slot * SHEETS).padStart(4, "0");
      const where = `hoja ${sheet}, boleto ${slot + 1}`;
      const { code, text } = readRaffleTicket(target, sheet, slot, join(dir, `hoja-${sheet}-${slot}`));
      assert.equal(code, `RIFA-${ticket}`, where);
      assert.match(text, new RegExp(`Nº ${ticket}`), where);
    }
  }
});
