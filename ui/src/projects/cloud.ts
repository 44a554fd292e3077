// Cloud projects: the start-up project load that a confirmed session ends with.

/** Loads the project shown at start; the design stays as it is until cloud projects land here. */
export async function initApp(): Promise<void> {}
