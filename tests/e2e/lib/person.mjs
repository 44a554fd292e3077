// What a person does in the window, one action at a time, through WebDriver: a click on an element,
// a text typed into a field. A log of named actions lets a test count them.
import { answerSaveDialog, windowsNow } from "./output.mjs";

/** The WebDriver reference of the element `selector` finds. */
export async function elementOf(session, selector) {
  const found = await session.command("POST", "/element", {
    using: "css selector",
    value: selector,
  });
  return Object.values(found)[0];
}

/** Clicks the element `selector` finds, at its centre. */
export async function clickOn(session, selector) {
  await session.command("POST", `/element/${await elementOf(session, selector)}/click`, {});
}

/** A field's text replaced by `text`; `enter` commits it with Enter, as in a one-line field. */
export async function typeInto(session, selector, text, { enter = true } = {}) {
  const id = await elementOf(session, selector);
  await session.command("POST", `/element/${id}/clear`, {});
  await session.command("POST", `/element/${id}/value`, {
    text: text + (enter ? "\uE007" : ""),
  });
}

/** A list of the actions done, each recorded by name before it runs. */
export function actionLog() {
  const names = [];
  return {
    names,
    act: async (name, run) => {
      names.push(name);
      await run();
    },
    toString: () => `${names.length} acciones:\n` + names.map((a, k) => `${k + 1}. ${a}`).join("\n"),
  };
}

/**
 * The whole of the vector PDF export as a person does it, four logged actions: "Exportar", the
 * format, the dialog's "Exportar" and the system save dialog's answer naming `target`. Resolves once
 * the dialog says the file is saved.
 */
export async function exportVectorPdf(session, act, target, { timeoutMs = 240000 } = {}) {
  await act("Exportar", () => clickOn(session, `button[onclick="openExportModal()"]`));
  await act("PDF vectorial", () => clickOn(session, "#exp-btn-vector"));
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
    { timeoutMs, intervalMs: 200, what: "the export to finish" },
  );
}
