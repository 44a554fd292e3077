// The window's host as the designer reaches it: the page script the host installs defines
// `window.velumoHost`, and every native command the designer runs goes through `invokeHost`.
import { typedInvoke, type HostCommandName, type Transport } from "./commands.ts";

/** The page's own transport: the host's page script, looked up at each call. */
export const pageTransport: Transport = (command, args) => {
  const host = window.velumoHost;
  if (!host) return Promise.reject("El programa de escritorio no está disponible");
  return host.invoke(command, args as Record<string, unknown>);
};

/** Runs a native command of the window's host; fails with the host's error text. */
export const invokeHost = typedInvoke<HostCommandName>(pageTransport);

/** Whether the page runs inside the host: its page script has installed the bridge. */
export function hostPresent(): boolean {
  return typeof window.velumoHost?.invoke === "function";
}
