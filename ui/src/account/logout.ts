// Sign-out: ends the session and clears the open design, keeping its size, name and undo history.
import { doc, forgetBackground } from "../document/state.ts";
import { closeUserMenu, hideUserBadge } from "./badge.ts";
import { forgetStoredSession, session } from "./state.ts";

/** Calls a view operation of another subsystem by its global name, when that subsystem is loaded. */
function redraw(name: string): void {
  const op = (window as unknown as Record<string, unknown>)[name];
  if (typeof op === "function") (op as () => unknown)();
}

/** Paints the whole page surface white, whatever scale its drawing context is set to. */
function paintPageWhite(): void {
  const surface = document.getElementById("bg-canvas") as HTMLCanvasElement | null;
  const ctx = surface?.getContext("2d");
  if (!surface || !ctx) return;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, surface.width, surface.height);
  ctx.restore();
}

export function doLogout(): void {
  session.authToken = null;
  session.currentUser = null;
  // Without a current file, edits after the sign-out never reach the file of the signed-out user.
  doc.currentFilePath = null;
  forgetStoredSession();

  hideUserBadge();
  closeUserMenu();

  doc.labels = [];
  doc.selectedId = null;
  forgetBackground();
  const pdfBar = document.getElementById("pdf-nav");
  if (pdfBar) pdfBar.hidden = true;
  paintPageWhite();
  redraw("renderLabels");
  redraw("renderLabelList");
  redraw("renderProps");
  const emptyState = document.getElementById("empty-state");
  if (emptyState) emptyState.hidden = false;
}
