// The session as the designer holds it: the token its requests carry and the confirmed user.

/** Persistent store keys of the session. */
export const TOKEN_KEY = "auth_token";
export const USER_KEY = "auth_user";

/** A user record as the service sends it; only these fields are read, the rest is kept as sent. */
export interface UserRecord {
  /** Full name; the badge shows its first word. */
  name: string;
  /** Address of a picture for the avatar; absent for the initial. */
  avatar?: string;
  [field: string]: unknown;
}

function storedToken(): string | null {
  try {
    return globalThis.localStorage?.getItem(TOKEN_KEY) ?? null;
  } catch {
    return null;
  }
}

export const session: {
  /** The token requests carry: read once at start, replaced on sign-in, cleared on sign-out. */
  authToken: string | null;
  /** The user of the confirmed session, or null. */
  currentUser: UserRecord | null;
  /**
   * Set when this page has stored a new session and is reloading to take it into use. The page may
   * still run a moment: its saved-session check then leaves the new session to the reloaded page.
   */
  reloadPending: boolean;
} = {
  authToken: storedToken(),
  currentUser: null,
  reloadPending: false,
};

/** Removes both session keys from the persistent store. */
export function forgetStoredSession(): void {
  localStorage.removeItem(TOKEN_KEY);
  localStorage.removeItem(USER_KEY);
}
