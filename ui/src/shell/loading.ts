// The loading overlay that covers the window during long operations.

/** Shows the overlay with `msg`, or "Procesando…" when it is empty. */
export function showLoading(msg?: string): void {
  const overlay = document.getElementById("loading");
  const text = document.getElementById("loading-msg");
  if (text) text.textContent = msg ? String(msg) : "Procesando…";
  if (overlay) overlay.hidden = false;
}

/** Hides the overlay. Calls are not counted: one hide ends any number of shows. */
export function hideLoading(): void {
  const overlay = document.getElementById("loading");
  if (overlay) overlay.hidden = true;
  const cancel = document.getElementById("loading-cancel");
  if (cancel) {
    cancel.hidden = true;
    cancel.onclick = null;
  }
}

/** The user ended a wait with the overlay's "Cancelar". */
export class WaitCancelled extends Error {
  constructor() {
    super("cancelado");
    this.name = "WaitCancelled";
  }
}

/**
 * Shows the overlay with `msg` and a "Cancelar" button while `work` runs (a wait on the network,
 * which the user must always be able to end). Settles as `work` does, or rejects with WaitCancelled
 * as soon as the user cancels; a later answer of `work` is then ignored. The overlay is hidden
 * either way.
 */
export function waitCancellable<T>(msg: string, work: Promise<T>): Promise<T> {
  showLoading(msg);
  const cancel = document.getElementById("loading-cancel");
  const cancelled = new Promise<never>((_, reject) => {
    if (!cancel) return;
    cancel.hidden = false;
    cancel.onclick = () => reject(new WaitCancelled());
  });
  return Promise.race([work, cancelled]).finally(hideLoading);
}
