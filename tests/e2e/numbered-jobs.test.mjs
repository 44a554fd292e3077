// The ready-made raffle of the template gallery, used as a person uses it in the real window: from
// the empty window to a PDF of 500 numbered tickets, one user action per step (a click, a text typed
// into a field, the save dialog's answer), at most fifteen. Every ticket of the first and the last
// sheet is read back: its QR with zbarimg, its stub's and its own number as text.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { startDesigner } from "./lib/designer.mjs";
import { readRaffleTicket } from "./lib/output.mjs";
import { actionLog, clickOn, exportVectorPdf, typeInto } from "./lib/person.mjs";

const TICKETS = 500;
const SHEETS = 50;
let session;
const dir = mkdtempSync(join(tmpdir(), "velumo-rifa-lista-"));

before(async () => {
  session = await startDesigner();
  await session.command("POST", "/window/rect", { x: 0, y: 0, width: 1366, height: 768 });
});

after(async () => {
  await session?.quit();
  rmSync(dir, { recursive: true, force: true });
});

const { act, names: actions, toString: listed } = actionLog();
const click = (selector) => () => clickOn(session, selector);
const type =
  (selector, text, enter = true) =>
  () =>
    typeInto(session, selector, text, { enter });

test("the ready-made raffle gives 500 numbered tickets in a PDF within fifteen actions", async () => {
  const target = join(dir, "rifa.pdf");
  await act("📋 Plantillas", click('button[title="Usar una plantilla prediseñada"]'));
  await act("Rifa 10 por hoja", click('.tpl-card[data-job-id="rifa-10"]'));
  // The ticket's number is selected: its Hasta sets the run.
  await act(`Hasta: ${TICKETS}`, type("#prop-to", String(TICKETS)));
  await act("el título en la página", click("#lbl-5"));
  await act(
    "Contenido del texto: «RIFA DEL CLUB»",
    type("#prop-staticText", "RIFA DEL CLUB", false),
  );
  await act("el premio en la página", click("#lbl-6"));
  await act(
    "Contenido del texto: premio, sorteo y valor",
    type("#prop-staticText", "Premio: una bicicleta\nSorteo: 30 de marzo\nValor: $ 3.000", false),
  );
  await exportVectorPdf(session, act, target, { timeoutMs: 240000 });
  console.log(listed());
  assert.ok(actions.length <= 15, `${actions.length} acciones`);

  const info = execFileSync("pdfinfo", [target], { encoding: "utf8" });
  assert.match(info, new RegExp(`^Pages: +${SHEETS}$`, "m"));
  for (const sheet of [1, SHEETS]) {
    for (let slot = 0; slot < 10; slot++) {
      // Cut and stack: the stack under each slot runs in order through the 50 sheets.
      const ticket = String(sheet + slot * SHEETS).padStart(4, "0");
      const where = `hoja ${sheet}, boleto ${slot + 1}`;
      const { code, text } = readRaffleTicket(target, sheet, slot, join(dir, `hoja-${sheet}-${slot}`));
      assert.equal(code, `RIFA-${ticket}`, where);
      // The stub and the ticket carry the same number.
      assert.deepEqual(
        [...text.matchAll(/Nº (\d{4})/g)].map((m) => m[1]),
        [ticket, ticket],
        where,
      );
      assert.match(text, /RIFA DEL CLUB/, where);
      assert.match(text, /Premio: una bicicleta/, where);
    }
  }
});
