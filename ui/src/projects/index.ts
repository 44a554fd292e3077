// The projects subsystem's entry: inserts the projects manager, makes the project-file operations
// reachable by name and lets Ctrl+S save and Ctrl+O open.
import "./projects.css";
import markup from "./projects-modal.html";
import { expose } from "../expose.ts";
import { isEditingInPlace } from "../editing/inplace.ts";
import { exportProject, loadProject } from "./exchange.ts";
import { velumoCloseRequested } from "./closing.ts";
import { saveProjectCopy, saveProjectLocal } from "./files.ts";
import { desktopOpenFileDialog, loadDesktopFile } from "./opening.ts";
import { closeProjectsModal, openProjectsModal, renderProjectList } from "./manager.ts";
import { recentFilesGet, recentFilesPush, recentFilesRemove } from "./recent.ts";
import { offerRecovery } from "./recovery.ts";

document.body.insertAdjacentHTML("beforeend", markup);

// Whatever the network does, work left unsaved by the last run is offered back at once.
void offerRecovery();

expose({
  saveProjectLocal,
  saveProjectCopy,
  velumoCloseRequested,
  desktopOpenFileDialog,
  loadDesktopFile,
  recentFilesGet,
  recentFilesPush,
  recentFilesRemove,
  openProjectsModal,
  renderProjectList,
  closeProjectsModal,
  loadProject,
  exportProject,
});

/**
 * Ctrl+S (Command+S) saves and Ctrl+O opens a project, wherever the focus is, as the projects
 * manager's hint says; a fixed text being edited in place keeps every key for itself.
 */
window.addEventListener(
  "keydown",
  (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || isEditingInPlace()) return;
    const key = e.key.toLowerCase();
    const command = key === "s" ? saveProjectLocal : key === "o" ? desktopOpenFileDialog : null;
    if (!command) return;
    e.preventDefault();
    // A held key acts once.
    if (!e.repeat) void command();
  },
  { capture: true },
);
