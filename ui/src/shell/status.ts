// The status bar's fields: pointer position, selection, last message, save state, and the warning
// of a design that has no backup copy.

function field(id: string): HTMLElement | null {
  return document.getElementById(id);
}

/** The last message of an operation ("st-info"). */
export function setStatusInfo(text: string): void {
  const el = field("st-info");
  if (el) el.textContent = text;
}

/** The selected label's name, or "Sin selección" ("st-sel"). */
export function setStatusSel(text: string): void {
  const el = field("st-sel");
  if (el) el.textContent = text;
}

/** The pointer readout ("st-pos"). */
export function setStatusPos(text: string): void {
  const el = field("st-pos");
  if (el) el.textContent = text;
}

export type SaveStateClass = "cloud-saved" | "cloud-error" | null;

/**
 * The save state ("st-save"). Its colour follows `cls`: green when saved, red on error, dimmed
 * without one. Pass `undefined` to keep the colour class it has. `detail` is its tooltip (the
 * whole message of a failure).
 */
export function setSaveState(text: string, cls?: SaveStateClass, detail = ""): void {
  const el = field("st-save");
  if (!el) return;
  el.textContent = text;
  el.title = detail;
  if (cls === undefined) return;
  el.classList.remove("cloud-saved", "cloud-error");
  if (cls) el.classList.add(cls);
}

/**
 * The warning that the open design has no backup copy ("st-backup"), with the reason as its tooltip;
 * null hides it. It stays until a copy is kept again or the design is saved.
 */
export function setBackupWarning(text: string | null, reason = ""): void {
  const el = field("st-backup");
  if (!el) return;
  el.hidden = text === null;
  el.textContent = text ?? "";
  el.title = text === null ? "" : reason;
}
