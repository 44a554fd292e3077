// The backup copy of the open design, kept whole: in the persistent store while the record fits
// there, otherwise in the program's data folder through the host (a photograph or a scan as
// background is many times what the store holds). A copy that cannot be kept at all is said in the
// status bar until a copy is kept again or the design is saved.
import { setBackupWarning } from "../shell/status.ts";
import {
  BACKUP_HELD_KEY,
  BACKUP_IN_FILE_KEY,
  BACKUP_KEY,
  BACKUP_STORE_MAX_CHARS,
  backupLostText,
} from "./cloud-rules.ts";
import { invokeHost } from "../bridge/host.ts";
import type { RecordSource } from "../document/record-text.ts";
import { writeRecord } from "./host.ts";
import { errorText } from "./rules.ts";

function readStore(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Changes the store's keys; false when the store refuses (past its quota, or unusable). */
function writeStore(set: Record<string, string>, remove: string[]): boolean {
  try {
    for (const [key, value] of Object.entries(set)) localStorage.setItem(key, value);
    for (const key of remove) localStorage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

/** Counts the copies asked for; a copy's outcome counts only while no newer one has been kept. */
let turn = 0;
/** The turn of the newest copy the store holds. */
let storeTurn = 0;
/**
 * The data folder may hold a copy (written in this run or an earlier one): it is removed once a
 * newer copy is kept in the store.
 */
let fileMayHoldCopy = readStore(BACKUP_IN_FILE_KEY) === "1";

interface FileCopy {
  record: string | RecordSource;
  turn: number;
  /** A project file holds this design too: start-up has nothing to offer back. */
  held: boolean;
}

/** The next copy for the data folder; only the newest waits, an older one is never written. */
let waiting: FileCopy | null = null;
let writing: Promise<void> | null = null;

/** A held mark that waits for the copy of this turn to land in the data folder. */
let heldOnceWritten = 0;

/** What the change count was when the newest copy was asked for, and where it goes. */
let newest: { changes: number; inFile: boolean } | null = null;

async function writeFileCopies(): Promise<void> {
  while (waiting) {
    const copy = waiting;
    waiting = null;
    fileMayHoldCopy = true;
    try {
      // A large copy goes in parts, so that the page never waits for all of it at once.
      await writeRecord(
        typeof copy.record === "string" ? copy.record : copy.record.pieces(),
        (content) => invokeHost("backup_write", { content }),
        () => invokeHost("backup_write_start", {}),
      );
      // A newer copy already in the store is the one to restore; this one is older.
      if (copy.turn < storeTurn) continue;
      const held = copy.held || heldOnceWritten === copy.turn;
      writeStore({ [BACKUP_IN_FILE_KEY]: "1", ...(held ? { [BACKUP_HELD_KEY]: "1" } : {}) }, [
        BACKUP_KEY,
        ...(held ? [] : [BACKUP_HELD_KEY]),
      ]);
      if (copy.turn === turn) setBackupWarning(null);
    } catch (error) {
      console.warn("No se pudo guardar la copia de respaldo:", errorText(error));
      if (copy.turn !== turn) continue;
      if (copy.held) {
        // A project file holds this design: there is nothing to offer back.
        writeStore({ [BACKUP_HELD_KEY]: "1" }, []);
        continue;
      }
      // An older copy would bring back a design older than the last change: none is kept then.
      writeStore({}, [BACKUP_KEY, BACKUP_HELD_KEY, BACKUP_IN_FILE_KEY]);
      setBackupWarning(backupLostText(), errorText(error));
    }
  }
}

function keep(record: string | RecordSource, changes: number, held: boolean): void {
  const mine = ++turn;
  if (
    typeof record === "string" &&
    record.length <= BACKUP_STORE_MAX_CHARS &&
    writeStore({ [BACKUP_KEY]: record, ...(held ? { [BACKUP_HELD_KEY]: "1" } : {}) }, [
      BACKUP_IN_FILE_KEY,
      ...(held ? [] : [BACKUP_HELD_KEY]),
    ])
  ) {
    storeTurn = mine;
    newest = { changes, inFile: false };
    waiting = null;
    setBackupWarning(null);
    if (fileMayHoldCopy) {
      fileMayHoldCopy = false;
      void invokeHost("backup_remove", {}).catch(() => undefined);
    }
    return;
  }
  newest = { changes, inFile: true };
  waiting = { record, turn: mine, held };
  writing ??= writeFileCopies().finally(() => {
    writing = null;
  });
}

/**
 * Keeps `record` (the design's compact JSON after `changes` changes) as the backup copy, which
 * start-up offers back when no file holds it.
 */
export function keepBackupCopy(record: string | RecordSource, changes: number): void {
  keep(record, changes, false);
}

/**
 * A project file holds `content`, built after `changes` changes: the backup copy becomes that
 * record, marked as held, so start-up offers nothing back. A large design whose copy of the same
 * changes is in the data folder already (or on its way there) is only marked, not written again.
 */
export function keepHeldCopy(content: string | RecordSource, changes: number): void {
  setBackupWarning(null);
  const size = typeof content === "string" ? content.length : content.size;
  if (size > BACKUP_STORE_MAX_CHARS && newest?.changes === changes && newest.inFile) {
    if (waiting || writing) heldOnceWritten = turn;
    else writeStore({ [BACKUP_HELD_KEY]: "1" }, []);
    return;
  }
  keep(content, changes, true);
}

/** The backup copy's text, wherever it is kept; null when there is none or it cannot be read. */
export async function readBackupCopy(): Promise<string | null> {
  if (readStore(BACKUP_IN_FILE_KEY) !== "1") return readStore(BACKUP_KEY);
  try {
    const text = await invokeHost("backup_read", {});
    return typeof text === "string" ? text : null;
  } catch (error) {
    console.warn("No se pudo leer la copia de respaldo:", errorText(error));
    return null;
  }
}

/** How many copies this run has kept (or asked the data folder to keep). */
export function copiesKeptThisRun(): number {
  return turn;
}
