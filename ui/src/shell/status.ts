// The status bar's four fields: pointer position, selection, last message and save state.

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
 * without one. Pass `undefined` to keep the colour class it has.
 */
export function setSaveState(text: string, cls?: SaveStateClass): void {
  const el = field("st-save");
  if (!el) return;
  el.textContent = text;
  if (cls === undefined) return;
  el.classList.remove("cloud-saved", "cloud-error");
  if (cls) el.classList.add(cls);
}
