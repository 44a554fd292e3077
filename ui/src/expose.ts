// Makes named operations reachable from the page's global scope, where the controls and tests call them.
export function expose(operations: Record<string, unknown>): void {
  Object.assign(window as unknown as Record<string, unknown>, operations);
}
