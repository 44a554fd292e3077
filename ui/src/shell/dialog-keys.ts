// Escape closes the dialog on top, as its "Cancelar" (or "Cerrar", or "✕") would.

/** Each dialog by its backdrop's id, with the control that cancels it. */
const CANCEL_CONTROLS: readonly (readonly [string, string])[] = [
  ["print-modal", '[onclick^="closePrintModal"]'],
  ["export-modal", "#exp-close-btn"],
  ["repeat-modal", "#rp-cancel"],
  ["csv-modal", "#csv-cancel"],
  ["templates-modal", '[onclick^="closeTemplatesModal"]'],
  ["template-wizard-modal", '[onclick^="closeTemplateWizard"]'],
  ["projects-modal", '[onclick^="closeProjectsModal"]'],
  ["new-project-modal", '[onclick^="closeNewProjectModal"]'],
  ["save-as-modal", '[onclick^="closeSaveAsModal"]'],
  ["cookie-settings-modal", '[onclick^="closeCookieSettings"]'],
  // A wait on the network shows its "Cancelar" while it may be ended; a plain wait has none.
  ["loading", "#loading-cancel:not([hidden])"],
];

function isShown(el: HTMLElement): boolean {
  return el.getClientRects().length > 0;
}

function stackLevel(el: HTMLElement): number {
  const z = Number.parseInt(getComputedStyle(el).zIndex, 10);
  return Number.isFinite(z) ? z : 0;
}

/** The cancel control of the open dialog that lies on top, or null when none is open. */
export function topDialogCancel(): HTMLElement | null {
  let top: { level: number; cancel: HTMLElement } | null = null;
  for (const [id, selector] of CANCEL_CONTROLS) {
    const dialog = document.getElementById(id);
    if (!dialog || !isShown(dialog)) continue;
    const cancel = dialog.querySelector<HTMLElement>(selector);
    if (!cancel) continue;
    const level = stackLevel(dialog);
    // Equal levels: the later one in the page is drawn over the earlier.
    if (!top || level >= top.level) top = { level, cancel };
  }
  return top?.cancel ?? null;
}

/** Listens for Escape at the window; the program's own questions answer their Escape themselves. */
export function installDialogKeys(): void {
  window.addEventListener(
    "keydown",
    (e) => {
      if (e.key !== "Escape" || e.isComposing || e.defaultPrevented) return;
      const ask = document.getElementById("velumo-ask");
      if (ask && !ask.hidden) return;
      const cancel = topDialogCancel();
      if (!cancel) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      // A hidden cancel button (a dialog's later step) still cancels when clicked.
      cancel.click();
    },
    { capture: true },
  );
}
