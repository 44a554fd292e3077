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
import { answerSaveDialog, windowsNow } from "./lib/output.mjs";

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

async function find(selector) {
  const found = await session.command("POST", "/element", {
    using: "css selector",
    value: selector,
  });
  return Object.values(found)[0];
}

const actions = [];
/** One user action: recorded by name, then done. */
async function act(name, run) {
  actions.push(name);
  await run();
}

const click = (selector) => async () => {
  await session.command("POST", `/element/${await find(selector)}/click`, {});
};
/** A field's text replaced by `text`; `enter` commits it as Enter does in a one-line field. */
const type =
  (selector, text, enter = true) =>
  async () => {
    const id = await find(selector);
    await session.command("POST", `/element/${id}/clear`, {});
    await session.command("POST", `/element/${id}/value`, {
      text: text + (enter ? "\uE007" : ""),
    });
  };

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
  await act("Exportar", click(`button[onclick="openExportModal()"]`));
  await act("PDF vectorial", click("#exp-btn-vector"));
  const before = windowsNow();
  await act("Exportar (en el diálogo)", async () => {
    // Clicked after the command returns: the run waits for the save dialog.
    await session.execute(
      `setTimeout(() => document.getElementById("exp-run-btn").click(), 0); return null;`,
    );
  });
  await act("Guardar (diálogo del sistema)", () => answerSaveDialog(target, before));
  await session.waitFor(
    () =>
      session.execute(
        `return (document.getElementById("exp-progress-text")?.textContent ?? "").startsWith("✓ Guardado en");`,
      ),
    { timeoutMs: 240000, intervalMs: 200, what: "the export to finish" },
  );
  console.log(`${actions.length} acciones:\n` + actions.map((a, k) => `${k + 1}. ${a}`).join("\n"));
  assert.ok(actions.length <= 15, `${actions.length} acciones`);

  const info = execFileSync("pdfinfo", [target], { encoding: "utf8" });
  assert.match(info, new RegExp(`^Pages: +${SHEETS}$`, "m"));
  const px = (mm) => Math.round((mm * 200) / 25.4);
  for (const sheet of [1, SHEETS]) {
    for (let slot = 0; slot < 10; slot++) {
      const [col, row] = [slot % 2, Math.floor(slot / 2)];
      const crop = ["-r", 200, "-x", px(col * 105), "-y", px(row * 59.4), "-W", px(105), "-H", px(59.4)];
      const pages = ["-f", sheet, "-l", sheet];
      const base = join(dir, `hoja-${sheet}-${slot}`);
      execFileSync("pdftoppm", [...pages, ...crop, "-png", "-singlefile", target, base].map(String));
      // Cut and stack: the stack under each slot runs in order through the 50 sheets.
      const ticket = String(sheet + slot * SHEETS).padStart(4, "0");
      const where = `hoja ${sheet}, boleto ${slot + 1}`;
      const read = execFileSync("zbarimg", ["-q", "--nodbus", "--raw", `${base}.png`], {
        encoding: "utf8",
      });
      assert.equal(read.trim(), `RIFA-${ticket}`, where);
      const text = execFileSync("pdftotext", [...pages, ...crop, target, "-"].map(String), {
        encoding: "utf8",
      });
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
