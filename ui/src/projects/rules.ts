// Rules of project files with no page behind them: the recent files list, names taken from paths,
// the times shown in the projects manager and the name of an export download.
import { visibleFileStem } from "../document/file-names.ts";
import { DEFAULT_PROJECT_NAME } from "../document/state.ts";

/** One entry of the recent files list, as stored. */
export interface RecentFile {
  /** Full path of the project file, exactly as the host gave it. */
  path: string;
  /** Project name when the entry was last written. */
  name: string;
  /** Last open, load or save of the file: ISO 8601 in UTC with milliseconds. */
  opened_at: string;
}

/** How many files the list remembers. */
export const RECENT_FILES_MAX = 10;

export const PROJECT_FILE_EXTENSION = ".vlmox";
export const EXPORT_FILE_EXTENSION = ".numprj";

/**
 * The list held in a stored text. A missing or unreadable text is an empty list; entries without a
 * text path cannot be loaded or removed and are left out, so one damaged entry never hides the rest.
 */
export function parseRecentFiles(text: string | null): RecentFile[] {
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const list: RecentFile[] = [];
  for (const item of parsed) {
    if (item === null || typeof item !== "object") continue;
    const entry = item as Record<string, unknown>;
    if (typeof entry.path !== "string") continue;
    list.push({
      path: entry.path,
      name: typeof entry.name === "string" ? entry.name : "",
      opened_at: typeof entry.opened_at === "string" ? entry.opened_at : "",
    });
  }
  return list;
}

/**
 * The list after `path` was opened, loaded or saved at `openedAt`: that file's entry moves to the
 * top (paths compare as exact, case-sensitive text) and the oldest entries beyond the limit drop.
 */
export function withRecentFile(
  list: readonly RecentFile[],
  path: string,
  name: string,
  openedAt: Date,
): RecentFile[] {
  const entry: RecentFile = { path, name, opened_at: openedAt.toISOString() };
  return [entry, ...list.filter((e) => e.path !== path)].slice(0, RECENT_FILES_MAX);
}

/** The list without any entry for `path`. */
export function withoutRecentFile(list: readonly RecentFile[], path: string): RecentFile[] {
  return list.filter((e) => e.path !== path);
}

/** The file name of a path: the text after its last "/" or "\". */
export function fileNameOfPath(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/**
 * The project name a file gives when its record names none: the file name without ".vlmox" (in any
 * letter case, as the system's dialogs match it), or the default name when nothing is left.
 */
export function projectNameFromPath(path: string): string {
  const file = fileNameOfPath(path);
  const ext = PROJECT_FILE_EXTENSION;
  const bare = file.toLowerCase().endsWith(ext) ? file.slice(0, -ext.length) : file;
  return bare || DEFAULT_PROJECT_NAME;
}

/** The record's own project name, or "" when it has none. */
export function recordName(record: unknown): string {
  if (record === null || typeof record !== "object") return "";
  const name = (record as Record<string, unknown>).name;
  return typeof name === "string" ? name : "";
}

/** What the user reads when a project file's text is not JSON; the parser's words follow it. */
export const NOT_JSON_TEXT =
  "el archivo no es un proyecto de Velumo: su contenido no es JSON válido";

/**
 * A project file's text as JSON. A leading byte-order mark (left by some text editors) is not part
 * of the JSON text and is skipped; anything else that does not parse throws a SyntaxError whose
 * message is a Spanish sentence, with the parser's own (English) words after it in parentheses.
 */
export function parseProjectText(text: string): unknown {
  try {
    return JSON.parse(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
  } catch (error) {
    const words = error instanceof Error ? error.message : "";
    throw new SyntaxError(words ? `${NOT_JSON_TEXT} (${words})` : NOT_JSON_TEXT);
  }
}

const two = (n: number) => String(n).padStart(2, "0");

/** A moment in local time the es-AR way: "04/12/25, 07:05" (day, month, year, 24-hour time). */
export function formatLocalDateTime(d: Date): string {
  return (
    `${two(d.getDate())}/${two(d.getMonth() + 1)}/${two(d.getFullYear() % 100)}, ` +
    `${two(d.getHours())}:${two(d.getMinutes())}`
  );
}

/**
 * The detail of a recent entry, shown as file + " · " + time: its file name and when it was last
 * used, in local time. A stored time that cannot be read is left out rather than shown wrong.
 */
export function recentEntryDetail(entry: RecentFile): { file: string; time: string } {
  const when = new Date(entry.opened_at);
  return {
    file: fileNameOfPath(entry.path),
    time: Number.isNaN(when.getTime()) ? "" : formatLocalDateTime(when),
  };
}

/**
 * The name an export download is offered under: the project name + ".numprj", or "proyecto.numprj"
 * without a name (or one of blanks only). Characters no file name may hold on the user's systems ("\ / : * ? " < > |" and
 * control characters) become "_", so the download keeps the name the user sees; so do leading dots,
 * which would hide the file.
 */
export function exportFileName(projectName: string): string {
  const safe = visibleFileStem(projectName.replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, "_"));
  return (safe.trim() ? safe : "proyecto") + EXPORT_FILE_EXTENSION;
}

/** The text of a failure for a message box: a host error text as it is, an error's message. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The save field's first words after a failed save; the reason follows them. */
export const SAVE_FAILED_TEXT = "⚠ error al guardar";

/**
 * The save field after a failed save: "⚠ error al guardar: " and the reason in the user's words,
 * that is the host's text without its fixed beginning and path ("Error al guardar '…': ") and
 * without the system's own words in parentheses at its end ("(No space left on device, os error
 * 28)"): "⚠ error al guardar: no queda espacio en el disco".
 */
export function saveFailedText(error: unknown): string {
  const reason = errorText(error)
    .replace(/^Error al guardar(?: '[\s\S]*?')?: /, "")
    .replace(/\s*\([^()]*os error \d+\)$/, "")
    .trim();
  return reason ? `${SAVE_FAILED_TEXT}: ${reason}` : SAVE_FAILED_TEXT;
}
