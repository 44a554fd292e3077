// Sign-out: ends the session and clears the open design, keeping its size, name and undo history.
import { doc, forgetBackground } from "../document/state.ts";
import { closeUserMenu, hideUserBadge } from "./badge.ts";
import { forgetStoredSession, session } from "./state.ts";

/** Calls a view operation of another subsystem by its global name, when that subsystem is loaded. */
function redraw(name: string): void {
  const op = (globalThis as unknown as Record<string, unknown>)[name];
  if (typeof op === "function") (op as () => unknown)();
}

function setHidden(id: string, hidden: boolean): void {
  const el = document.getElementById(id);
  if (el) el.hidden = hidden;
}

export function doLogout(): void {
  session.authToken = null;
  session.currentUser = null;
  // Without a current file, edits after the sign-out never reach the file of the signed-out user.
  doc.currentFilePath = null;
  forgetStoredSession();

  hideUserBadge();
  closeUserMenu();

  // Undo history, label id counter, page size and project name are kept on purpose.
  doc.labels = [];
  doc.repeat = null;
  doc.selectedId = null;
  forgetBackground();
  setHidden("pdf-nav", true);
  // Without a background picture this paints the page white and leaves no data URL.
  redraw("renderBg");
  redraw("renderLabels");
  redraw("renderLabelList");
  redraw("renderProps");
  setHidden("empty-state", false);
}
