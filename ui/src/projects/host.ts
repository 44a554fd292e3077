// Calls the desktop host's native commands for project files.

/** Runs a native command; fails with the host's error text. */
export function invokeHost(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const host = window.velumoHost;
  if (!host) return Promise.reject("El programa de escritorio no está disponible");
  return host.invoke(command, args);
}
