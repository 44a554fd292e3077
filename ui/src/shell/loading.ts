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
}
