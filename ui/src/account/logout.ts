// Sign-out: ends the session and clears the open design, keeping its size, name and undo history.
import { emptyDesign, setCurrentFile, transact } from "../document/changes.ts";
import { closeUserMenu, hideUserBadge } from "./badge.ts";
import { forgetStoredSession, session } from "./state.ts";

export function doLogout(): void {
  session.authToken = null;
  session.currentUser = null;
  forgetStoredSession();

  hideUserBadge();
  closeUserMenu();

  // Undo history, label id counter, page size and project name are kept on purpose: an undo brings
  // back the labels of the newest step. The emptied design is shown anew (a white page, no labels,
  // the empty-state notice) and is no edit: the backup copy keeps the design as it was.
  transact(
    () => {
      // Without a current file, edits after the sign-out never reach the signed-out user's file.
      setCurrentFile(null);
      emptyDesign();
    },
    { cause: "signed-out", step: "join" },
  );
}
