// Autosave: writes the project record into the current project file shortly after each change.

/** Schedules an autosave (placeholder until project files and autosave land). */
export function triggerAutoSave(): void {}
