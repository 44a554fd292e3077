// The desktop session: inside the host the designer signs in with the machine identity, never a form.
import { API_URL } from "../account/config.ts";
import { session as heldSession } from "../account/state.ts";
import type { InvokeOne } from "../bridge/commands.ts";
import { invokeHost } from "../bridge/host.ts";

/** Per-window flag: set once this run has a session, so that a window reloads at most once. */
export const SESSION_READY_KEY = "vl_session_ready";

/** What the desktop session needs from the page; tests hand in their own. */
export interface DesktopEnv {
  invoke: InvokeOne<"get_hardware_id">;
  fetch(target: string, options: RequestInit): Promise<Response>;
  /** The persistent store. */
  local: Pick<Storage, "getItem" | "setItem" | "removeItem">;
  /** The per-window store. */
  session: Pick<Storage, "getItem" | "setItem">;
  reload(): void;
}

function pageEnv(): DesktopEnv {
  return {
    invoke: invokeHost,
    // Looked up at call time: the request must meet the routing layers in force then.
    fetch: (target, options) => window.fetch(target, options),
    local: window.localStorage,
    session: window.sessionStorage,
    reload: () => window.location.reload(),
  };
}

/** The machine identity of this run, asked for once by `initDesktop`; null until then or without one. */
export let desktopHardwareId: string | null = null;

/** Forgets the identity of a previous run (tests start each case afresh). */
export function resetDesktopIdentity(): void {
  desktopHardwareId = null;
}

/** The desktop bridge's start-up, once per page load: learn the identity, then make sure of a session. */
export async function initDesktop(env: DesktopEnv = pageEnv()): Promise<void> {
  try {
    const id = await env.invoke("get_hardware_id", {});
    desktopHardwareId = typeof id === "string" && id !== "" ? id : null;
    await ensureDesktopSession(env);
  } catch (error) {
    // Nothing reaches the user: without a session the designer still works locally.
    console.error("Desktop init error:", error);
  }
}

/** Obtains a desktop session when none is stored, then reloads the window once to take it into use. */
export async function ensureDesktopSession(env: DesktopEnv = pageEnv()): Promise<void> {
  const hardwareId = desktopHardwareId;
  if (!hardwareId) return;
  if (env.session.getItem(SESSION_READY_KEY)) return;
  const storedToken = env.local.getItem("auth_token");
  if (storedToken) {
    // The saved-session check of the main program confirms (or drops) the stored token.
    env.session.setItem(SESSION_READY_KEY, "1");
    return;
  }

  let token: string;
  try {
    const response = await env.fetch(API_URL + "/api/auth/desktop-session", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ hardware_id: hardwareId }),
    });
    if (response.status < 200 || response.status > 299) return;
    const answer: unknown = JSON.parse(await response.text());
    const sent = (answer as { token?: unknown } | null)?.token;
    if (typeof sent !== "string" || sent === "") return;
    token = sent;
  } catch {
    // No service, no network or an unreadable answer: the designer goes on without a session.
    return;
  }

  try {
    env.local.setItem("auth_token", token);
    env.local.setItem("auth_user", JSON.stringify({ name: "Velumo Desktop", email: "" }));
    env.session.setItem(SESSION_READY_KEY, "1");
  } catch {
    // A store that refuses the write must not be left holding half a session.
    env.local.removeItem("auth_token");
    env.local.removeItem("auth_user");
    return;
  }
  heldSession.reloadPending = true;
  env.reload();
}
