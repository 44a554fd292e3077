// The projects manager dialog: the open project's name, the button that opens a project file and
// the recent files list with a load and a remove button per entry.
import { closeUserMenu } from "../account/badge.ts";
import { doc } from "../document/state.ts";
import { subscribe } from "../document/store.ts";
import { showProjectNameField } from "../shell/project-badge.ts";
import { desktopOpenFileDialog, loadDesktopFile } from "./opening.ts";
import { onRecentFilesChanged, recentFilesGet, recentFilesRemove } from "./recent.ts";
import { recentEntryDetail, type RecentFile } from "./rules.ts";

function modal(): HTMLElement | null {
  return document.getElementById("projects-modal");
}

export function openProjectsModal(): void {
  closeUserMenu();
  showProjectNameField(doc.currentProjectName);
  renderProjectList();
  modal()?.classList.add("open");
}

export function closeProjectsModal(): void {
  modal()?.classList.remove("open");
}

function button(text: string, className: string, onClick: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = className;
  b.textContent = text;
  b.addEventListener("click", onClick);
  return b;
}

function entryRow(entry: RecentFile): HTMLElement {
  const row = document.createElement("div");
  row.className = "project-row";

  const name = document.createElement("span");
  name.className = "project-row-name";
  name.textContent = entry.name;
  name.title = entry.path;

  const detail = document.createElement("span");
  detail.className = "project-row-detail";
  const { file, time } = recentEntryDetail(entry);
  const fileName = document.createElement("span");
  fileName.className = "project-row-file";
  fileName.textContent = file;
  detail.append(fileName);
  if (time) {
    const when = document.createElement("span");
    when.className = "project-row-time";
    when.textContent = " · " + time;
    detail.append(when);
  }

  const load = button("Cargar", "btn primary project-row-load", () => {
    void loadDesktopFile(entry.path, entry.name);
  });
  const remove = button("✕", "btn project-row-remove", () => recentFilesRemove(entry.path));
  remove.title = "Quitar de recientes";

  row.append(name, detail, load, remove);
  return row;
}

/** Fills the list from the stored recent files; every name and path goes in as plain text. */
export function renderProjectList(): void {
  const list = document.getElementById("project-list");
  if (!list) return;
  const open = button("📂 Abrir archivo .vlmox…", "btn project-open-file", () => {
    void desktopOpenFileDialog();
  });
  const entries = recentFilesGet();
  if (entries.length === 0) {
    const hint = document.createElement("div");
    hint.className = "project-empty";
    const first = document.createElement("div");
    first.textContent = "No hay archivos recientes.";
    const second = document.createElement("div");
    second.textContent = "Guarda tu primer proyecto con Ctrl+S.";
    hint.append(first, second);
    list.replaceChildren(open, hint);
    return;
  }
  list.replaceChildren(open, ...entries.map(entryRow));
}

onRecentFilesChanged(renderProjectList);
subscribe((changes) => {
  if (changes.some((c) => c.type === "project" && c.opened)) closeProjectsModal();
});
