// The saved-session check at start-up and what a confirmed session switches on.
import { initApp } from "../app.ts";
import { apiRequest } from "./api.ts";
import { showUserBadge } from "./badge.ts";
import { forgetStoredSession, session, TOKEN_KEY, USER_KEY, type UserRecord } from "./state.ts";

/** Takes a confirmed session into use: held and stored, shown in the badge, then the start-up load. */
export async function onAuthSuccess(token: string, user: UserRecord): Promise<void> {
  session.authToken = token;
  session.currentUser = user;
  localStorage.setItem(TOKEN_KEY, token);
  localStorage.setItem(USER_KEY, JSON.stringify(user));
  showUserBadge(user);
  await initApp();
}

let savedSessionCheck: Promise<void> | null = null;

/** The saved-session check, run once per page load however many times start-up asks for it. */
export function checkSavedSession(): Promise<void> {
  savedSessionCheck ??= confirmSavedSession();
  return savedSessionCheck;
}

/**
 * Asks the service to confirm a stored session; a refused or unreadable one is forgotten quietly.
 * The token read at start stays held, so later requests still carry it.
 */
async function confirmSavedSession(): Promise<void> {
  // A first start may store its session before this check runs: the reloaded page confirms it, once.
  if (session.reloadPending) return;
  const token = localStorage.getItem(TOKEN_KEY);
  const storedUser = localStorage.getItem(USER_KEY);
  if (token === null || storedUser === null) return;

  let user: UserRecord;
  try {
    const answer = await apiRequest("GET", "/api/auth/me");
    const sent = (answer as { user?: unknown } | null)?.user;
    // An answer without a user record confirms nobody.
    if (typeof sent !== "object" || sent === null) throw new Error("no user");
    user = sent as UserRecord;
  } catch {
    forgetStoredSession();
    return;
  }
  await onAuthSuccess(token, user);
}
