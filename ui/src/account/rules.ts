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

/**
 * Longest wait for one answer of the service, in ms: the build setting the host's relay gives up on
 * a whole request after, so that the designer's own fall-backs never add their waits to it.
 */
export const SERVICE_ANSWER_LIMIT_MS = __VELUMO_NETWORK_REQUEST_SECONDS__ * 1000;

/** Network failures begin as the relay's own do. */
export const NETWORK_ERROR_PREFIX = "Error de red: ";

/** The message when the service did not answer within the limit. */
export function noAnswerMessage(limitMs: number): string {
  return `${NETWORK_ERROR_PREFIX}el servicio no respondió en ${Math.round(limitMs / 1000)} segundos`;
}

/** The message when the request could not reach the service; the web view's words follow. */
export function unreachableMessage(words: string): string {
  const sentence = "no se pudo conectar con el servicio";
  return NETWORK_ERROR_PREFIX + (words ? `${sentence} (${words})` : sentence);
}

/** The message when the service's answer is not JSON; the parser's words follow. */
export function unreadableAnswerMessage(words: string): string {
  const sentence = "la respuesta del servicio no se pudo leer";
  return words ? `${sentence} (${words})` : sentence;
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
