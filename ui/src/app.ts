// The designer's start once a session is confirmed: the first project shown, the account's newest
// cloud project or else the backup copy of the last run. `main.ts` loads the program; the account
// check calls this when it has a session.
import { apiRequest } from "./account/api.ts";
import { setProjectIdentity, transact } from "./document/changes.ts";
import { applyProjectData } from "./document/project.ts";
import { DEFAULT_PROJECT_NAME } from "./document/start.ts";
import { doc } from "./document/state.ts";
import { expose } from "./expose.ts";
import { readBackupCopy } from "./projects/backup.ts";
import { designRecoveredByUser, designTurnNow, designUntouchedSince } from "./projects/cloud.ts";
import {
  BACKUP_HELD_KEY,
  newestProject,
  projectPath,
  projectRecordOf,
  quotedName,
  restorableBackup,
} from "./projects/cloud-rules.ts";
import { hideRecoveryOffer } from "./projects/recovery-offer.ts";
import { errorText, recordName } from "./projects/rules.ts";
import { hasUnsavedChanges, markDesignSaved } from "./projects/saved-state.ts";
import { letDesignGo } from "./projects/unsaved.ts";
import { setSaveState, setStatusInfo } from "./shell/status.ts";

/**
 * Opens the account's most recently updated cloud project; when the service cannot be reached or
 * answers something unusable, restores the backup copy instead. Sets no current file.
 */
export async function initApp(): Promise<void> {
  const turn = designTurnNow();
  try {
    const newest = newestProject(await apiRequest("GET", "/api/projects"));
    // Without a project the start design stays as it is shown.
    if (newest === null) return;
    const record = projectRecordOf(await apiRequest("GET", projectPath(newest.id)));
    if (!designUntouchedSince(turn)) return;
    // Changes made while the project came are the user's: asked about, never replaced silently.
    const cloudName = newest.name || recordName(record) || DEFAULT_PROJECT_NAME;
    if (hasUnsavedChanges() && !(await letDesignGo(`antes de abrir «${cloudName}» de la nube`))) {
      return;
    }
    // Saved on the question's answer, the design keeps its file; the cloud project takes its place.
    if (turn !== designTurnNow() || designRecoveredByUser()) return;
    const name = transact(() => {
      // Throws, leaving the design as it was, when the record cannot be loaded.
      void applyProjectData(record);
      const shownName = newest.name || doc.currentProjectName;
      setProjectIdentity(shownName, null);
      markDesignSaved();
      return shownName;
    });
    setSaveState("☁ " + quotedName(name), "cloud-saved");
    setStatusInfo("Proyecto cargado: " + name);
  } catch (error) {
    console.warn("Carga inicial desde la nube:", errorText(error));
    if (designUntouchedSince(turn)) await restoreBackupCopy(turn);
  }
}

/**
 * Puts the backup copy in place of the design when it holds something; otherwise keeps the start
 * design. A copy no file holds is work taken back: it stays unsaved until the user saves it.
 */
async function restoreBackupCopy(turn: number): Promise<void> {
  const backup = restorableBackup(await readBackupCopy());
  // The design may have been chosen by the user while the copy was read.
  if (!designUntouchedSince(turn)) return;
  let held = false;
  try {
    held = localStorage.getItem(BACKUP_HELD_KEY) === "1";
  } catch {
    // A store that cannot be read holds no mark: the copy counts as unsaved work.
  }
  if (backup !== null) {
    try {
      void applyProjectData(backup);
      // The copy is open now: there is nothing left to offer back.
      hideRecoveryOffer();
      if (held) markDesignSaved();
      setSaveState("☁ sin guardar en nube");
      setStatusInfo("Sesión local restaurada — guarda para sincronizar");
      return;
    } catch (error) {
      console.warn("Copia de respaldo ilegible:", errorText(error));
    }
  }
  // Without a usable copy the start design stays as it is shown.
}

expose({ initApp });
