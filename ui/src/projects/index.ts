// The projects subsystem's entry: inserts the projects manager, makes the project-file operations
// reachable by name and lets Ctrl+S save.
import "./projects.css";
import markup from "./projects-modal.html";
import { expose } from "../expose.ts";
import { isEditingInPlace } from "../editing/inplace.ts";
import { exportProject, loadProject } from "./exchange.ts";
import { velumoCloseRequested } from "./closing.ts";
import {
  desktopOpenFileDialog,
  loadDesktopFile,
  saveProjectCopy,
  saveProjectLocal,
} from "./files.ts";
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
 * Ctrl+S (Command+S) saves, wherever the focus is, as the projects manager's hint says; a fixed
 * text being edited in place keeps every key for itself.
 */
window.addEventListener(
  "keydown",
  (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
    if (e.key.toLowerCase() !== "s" || isEditingInPlace()) return;
    e.preventDefault();
    // A held key saves once.
    if (!e.repeat) void saveProjectLocal();
  },
  { capture: true },
);
