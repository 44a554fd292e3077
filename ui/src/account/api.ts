// `apiRequest`: the designer's one way to call the account service (the host's relay carries it).
import { API_URL } from "./config.ts";
import { doLogout } from "./logout.ts";
import { failureMessage, isExpiredAnswer, SESSION_EXPIRED_MESSAGE } from "./rules.ts";
import { session } from "./state.ts";

export type ApiMethod = "GET" | "POST" | "PUT" | "DELETE";

/**
 * Sends one request to the service with the held token and completes with the parsed JSON body;
 * fails with a message meant for the user.
 */
export async function apiRequest(method: ApiMethod, path: string, body?: unknown): Promise<any> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (session.authToken !== null) headers.Authorization = "Bearer " + session.authToken;
  const options: RequestInit = { method, headers };
  if (body !== undefined && body !== null) options.body = JSON.stringify(body);

  const response = await fetch(API_URL + path, options);
  // Parsed whatever the status: an unreadable body fails the call with the parser's message.
  const data: unknown = JSON.parse(await response.text());
  if (response.status < 200 || response.status > 299) {
    if (isExpiredAnswer(response.status, data)) {
      doLogout();
      throw new Error(SESSION_EXPIRED_MESSAGE);
    }
    throw new Error(failureMessage(response.status, data));
  }
  return data;
}
