// The recent files list in the persistent store: the only way the list is read or changed.
import { parseRecentFiles, withoutRecentFile, withRecentFile, type RecentFile } from "./rules.ts";

export const RECENT_FILES_KEY = "vl_recent_files";

const listeners: (() => void)[] = [];

/** Calls `listener` after every change of the list (the projects dialog redraws it). */
export function onRecentFilesChanged(listener: () => void): void {
  listeners.push(listener);
}

/** The list, newest first; empty when nothing readable is stored. */
export function recentFilesGet(): RecentFile[] {
  let text: string | null = null;
  try {
    text = localStorage.getItem(RECENT_FILES_KEY);
  } catch (error) {
    console.error("Archivos recientes: no se pudo leer la lista", error);
  }
  return parseRecentFiles(text);
}

/**
 * A full store must not turn a save or an open that succeeded into a failure: the list is a
 * convenience, so a write that cannot be kept is only reported on the console.
 */
function store(list: RecentFile[]): void {
  try {
    localStorage.setItem(RECENT_FILES_KEY, JSON.stringify(list));
  } catch (error) {
    console.error("Archivos recientes: no se pudo guardar la lista", error);
  }
  for (const listener of listeners) listener();
}

/** Puts `filePath` at the top of the list with `name` and the time now. */
export function recentFilesPush(filePath: string, name: string): void {
  store(withRecentFile(recentFilesGet(), filePath, name, new Date()));
}

/** Drops the entry of `filePath`; the file itself and the current file are left alone. */
export function recentFilesRemove(filePath: string): void {
  store(withoutRecentFile(recentFilesGet(), filePath));
}
