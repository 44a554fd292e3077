// Offers back, at start, a design that the backup copy holds and no project file does: the work of a
// run that ended without saving (a crash, a killed program, a power cut).
import { setProjectIdentity } from "../document/changes.ts";
import { applyProjectData } from "../document/project.ts";
import { doc } from "../document/state.ts";
import { expose } from "../expose.ts";
import { setSaveState, setStatusInfo } from "../shell/status.ts";
import { claimDesignForUser } from "./cloud.ts";
import { copiesKeptThisRun, readBackupCopy } from "./backup.ts";
import {
  BACKUP_HELD_KEY,
  BACKUP_WRITING_KEY,
  restorableBackup,
  sameDesign,
} from "./cloud-rules.ts";
import { invokeHost } from "../bridge/host.ts";
import { hideRecoveryOffer, offerBar, RECOVER_BAR_ID } from "./recovery-offer.ts";
import { errorText, parseProjectText, recordName } from "./rules.ts";

export const RECOVER_BUTTON_TEXT = "Recuperar el diseño sin guardar";

function readStore(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The backup copy worth offering: it holds a design, and no file is known to hold it. */
export async function unsavedBackup(): Promise<Record<string, unknown> | null> {
  if (readStore(BACKUP_HELD_KEY) === "1") return null;
  return restorableBackup(await readBackupCopy());
}

/**
 * The design the offer shows, as it was read when the offer was made: changes made in this run
 * before the user answers keep a backup copy of their own, which must not take its place.
 */
let offered: Record<string, unknown> | null = null;

/** Puts the unsaved design back in place of the open one; it has no file until the user saves it. */
export async function recoverUnsavedDesign(): Promise<boolean> {
  hideRecoveryOffer();
  const backup = offered ?? (await unsavedBackup());
  offered = null;
  if (backup === null) return false;
  try {
    void applyProjectData(backup);
  } catch (error) {
    alert("No se pudo recuperar el diseño: " + errorText(error));
    return false;
  }
  // The start-up cloud load must not put a cloud project over the design the user took back.
  claimDesignForUser();
  setProjectIdentity(recordName(backup) || doc.currentProjectName, null);
  setSaveState("⚠ sin guardar", "cloud-error");
  setStatusInfo("Diseño recuperado: guardalo para conservarlo");
  return true;
}

/** Declines the offer: the copy is kept, but not offered again until the design changes. */
export function discardRecoveryOffer(): void {
  hideRecoveryOffer();
  offered = null;
  // A copy of this run's own changes is the one kept now: it stays worth offering.
  if (copiesKeptThisRun() > 0) return;
  try {
    localStorage.setItem(BACKUP_HELD_KEY, "1");
  } catch {
    // Offered again next time: nothing is lost.
  }
}

/**
 * Whether the file the last run was writing when it ended holds the backup copy's design: the write
 * may have landed without the run hearing its answer.
 */
async function lastWriteHolds(backup: Record<string, unknown>): Promise<boolean> {
  const path = readStore(BACKUP_WRITING_KEY);
  if (!path) return false;
  try {
    const content = await invokeHost("project_open_file", { path });
    const record = typeof content === "string" ? parseProjectText(content) : null;
    return record !== null && typeof record === "object" && sameDesign(record as never, backup);
  } catch {
    return false;
  }
}

/** Shows the offer when the backup copy holds a design that no file holds. */
export async function offerRecovery(): Promise<void> {
  if (offerBar()) return;
  const backup = await unsavedBackup();
  if (backup === null || offerBar()) return;
  if (await lastWriteHolds(backup)) {
    try {
      localStorage.setItem(BACKUP_HELD_KEY, "1");
    } catch {
      // Offered again next time: nothing is lost.
    }
    return;
  }
  // The design may have been replaced while the files were read.
  if (offerBar() || readStore(BACKUP_HELD_KEY) === "1") return;
  const labels = Array.isArray(backup.labels) ? backup.labels.length : 0;
  const name = recordName(backup);
  const bar = document.createElement("div");
  bar.id = RECOVER_BAR_ID;
  bar.setAttribute("role", "alert");
  const text = document.createElement("span");
  text.textContent =
    "La sesión anterior terminó con un diseño sin guardar" +
    (name ? ` («${name}», ` : " (") +
    (labels === 1 ? "1 etiqueta" : `${labels} etiquetas`) +
    ").";
  const recover = document.createElement("button");
  recover.type = "button";
  recover.className = "btn primary";
  recover.id = "recover-unsaved";
  recover.textContent = RECOVER_BUTTON_TEXT;
  recover.addEventListener("click", () => void recoverUnsavedDesign());
  const discard = document.createElement("button");
  discard.type = "button";
  discard.className = "btn";
  discard.id = "recover-discard";
  discard.textContent = "Descartar";
  discard.addEventListener("click", discardRecoveryOffer);
  bar.append(text, recover, discard);
  offered = backup;
  document.body.append(bar);
}

expose({ offerRecovery, recoverUnsavedDesign, discardRecoveryOffer });
