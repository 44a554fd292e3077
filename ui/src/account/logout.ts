// Sign-out: ends the session and clears the open design, keeping its size, name and undo history.
import { designReplaced } from "../document/changes.ts";
import { doc, forgetBackground } from "../document/state.ts";
import { changeDocument } from "../document/store.ts";
import { closeUserMenu, hideUserBadge } from "./badge.ts";
import { forgetStoredSession, session } from "./state.ts";

export function doLogout(): void {
  session.authToken = null;
  session.currentUser = null;
  // Without a current file, edits after the sign-out never reach the file of the signed-out user.
  doc.currentFilePath = null;
  forgetStoredSession();

  hideUserBadge();
  closeUserMenu();

  // Undo history, label id counter, page size and project name are kept on purpose. The emptied
  // design is shown anew (a white page, no labels, the empty-state notice) and is no edit: the
  // backup copy keeps the design as it was.
  changeDocument(() => {
    doc.labels = [];
    doc.repeat = null;
    doc.selectedId = null;
    doc.selection = [];
    forgetBackground();
    designReplaced();
  });
}
