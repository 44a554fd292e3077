// Closing the main window: the host asks the page first. A pending autosave is written; changes that
// no file or cloud project holds yet are offered for saving before the window goes.
import { letDesignGo, unsavedQuestion } from "./unsaved.ts";

const BEFORE_CLOSING = "antes de cerrar";

export function closeQuestion(name: string): string {
  return unsavedQuestion(name, BEFORE_CLOSING);
}

/** Resolves true when the window may close now, false to keep it open. */
export function velumoCloseRequested(): Promise<boolean> {
  return letDesignGo(BEFORE_CLOSING);
}
