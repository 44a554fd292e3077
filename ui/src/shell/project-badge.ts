// The project badge in the toolbar and the project-name field that names the open project.
import { setTypedProjectName } from "../document/changes.ts";
import { DEFAULT_PROJECT_NAME } from "../document/state.ts";

/** The badge shows "📄 " and the project name, or "Sin título" when the name is empty. */
export function updateProjectBadge(name: string): void {
  const badge = document.getElementById("st-project-badge");
  if (badge) badge.textContent = "📄 " + (name || DEFAULT_PROJECT_NAME);
}

/** The project-name field, when the projects manager has put it on the page, shows `name`. */
export function showProjectNameField(name: string): void {
  const input = document.getElementById("project-name-input") as HTMLInputElement | null;
  if (input) input.value = name;
}

/**
 * Typing in the project-name field renames the open project (the badge follows only on save or
 * load). Listened to on the document, because the field belongs to a dialog inserted later.
 */
export function installProjectNameField(): void {
  document.addEventListener("input", (e) => {
    const target = e.target as HTMLInputElement | null;
    if (target?.id !== "project-name-input") return;
    setTypedProjectName(target.value || DEFAULT_PROJECT_NAME);
  });
}
