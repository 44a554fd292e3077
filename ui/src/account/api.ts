// `apiRequest`: the designer's one way to call the account service (the host's relay carries it).
import { API_URL } from "./config.ts";
import { doLogout } from "./logout.ts";
import {
  failureMessage,
  isExpiredAnswer,
  noAnswerMessage,
  SERVICE_ANSWER_LIMIT_MS,
  SESSION_EXPIRED_MESSAGE,
  unreachableMessage,
  unreadableAnswerMessage,
} from "./rules.ts";
import { session } from "./state.ts";

export type ApiMethod = "GET" | "POST" | "PUT" | "DELETE";

const wordsOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === "string" ? error : "";

/**
 * The service's answer to one request, within the answer limit: a silent network (a connection that
 * is accepted and never answered) fails the call with the network error instead of holding it.
 */
async function answerWithin(
  url: string,
  options: RequestInit,
): Promise<{ status: number; text: string }> {
  const abort = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      // Also ends the web view's own request, when the call has fallen back to it.
      abort.abort();
      reject(new Error(noAnswerMessage(SERVICE_ANSWER_LIMIT_MS)));
    }, SERVICE_ANSWER_LIMIT_MS);
  });
  const answer = (async () => {
    let response: Response;
    try {
      response = await fetch(url, { ...options, signal: abort.signal });
    } catch (error) {
      throw new Error(unreachableMessage(wordsOf(error)));
    }
    return { status: response.status, text: await response.text() };
  })();
  try {
    return await Promise.race([answer, limit]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Sends one request to the service with the held token and completes with the parsed JSON body;
 * fails with a message meant for the user.
 */
export async function apiRequest(method: ApiMethod, path: string, body?: unknown): Promise<any> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (session.authToken !== null) headers.Authorization = "Bearer " + session.authToken;
  const options: RequestInit = { method, headers };
  if (body !== undefined && body !== null) options.body = JSON.stringify(body);

  const response = await answerWithin(API_URL + path, options);
  // Parsed whatever the status: an unreadable body fails the call with a message of its own.
  let data: unknown;
  try {
    data = JSON.parse(response.text);
  } catch (error) {
    throw new Error(unreadableAnswerMessage(wordsOf(error)));
  }
  if (response.status < 200 || response.status > 299) {
    if (isExpiredAnswer(response.status, data)) {
      doLogout();
      throw new Error(SESSION_EXPIRED_MESSAGE);
    }
    throw new Error(failureMessage(response.status, data));
  }
  return data;
}
