// Pure rules of the account client: error texts of the service's answers and what the badge shows.

/** Message of a call that the service refused with an expired session. */
export const SESSION_EXPIRED_MESSAGE = "Sesión expirada. Iniciá sesión nuevamente.";

/** Whether an error answer says that the session token has run out. */
export function isExpiredAnswer(status: number, body: unknown): boolean {
  return status === 401 && (body as { expired?: unknown } | null)?.expired === true;
}

/** The user's message for an error status: the service's own `error` text, else "Error <status>". */
export function failureMessage(status: number, body: unknown): string {
  const error = (body as { error?: unknown } | null)?.error;
  return typeof error === "string" && error !== "" ? error : "Error " + status;
}

/** The badge's name: the text before the first space, or the whole name without one. */
export function firstWord(name: string): string {
  const space = name.indexOf(" ");
  return space === -1 ? name : name.slice(0, space);
}

/** The avatar's letter: the name's first character in upper case ("?" for an empty name). */
export function initialOf(name: string): string {
  const first = Array.from(name)[0];
  return first === undefined ? "?" : first.toUpperCase();
}
