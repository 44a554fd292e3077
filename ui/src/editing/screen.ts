// The few pieces of the main screen the editing tools write to: status fields, empty-state notice, buttons.

/** Writes a status bar field as plain text; a missing field is skipped. */
function setField(id: string, text: string): void {
  const el = document.getElementById(id);
  if (el) el.textContent = text;
}

/** The last message of an operation. */
export function setInfo(text: string): void {
  setField("st-info", text);
}

/** The selected label's name, or "Sin selección". */
export function setSelectionText(text: string): void {
  setField("st-sel", text);
}

/** The position or size readout while dragging or resizing. */
export function setPosText(text: string): void {
  setField("st-pos", text);
}

/** Shows or hides the empty-state notice over the work area. */
export function setEmptyStateVisible(visible: boolean): void {
  const el = document.getElementById("empty-state");
  if (el) el.hidden = !visible;
}

/** Enables or disables a toolbar button by id. */
export function setButtonEnabled(id: string, enabled: boolean): void {
  const el = document.getElementById(id) as HTMLButtonElement | null;
  if (el) el.disabled = !enabled;
}
