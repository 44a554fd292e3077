// The start-up order of the designer's main program: state, handlers, page surface, zoom.
import {
  fillPresetOptions,
  refreshPageSurface,
  showPagePreset,
  showPageSizeFields,
} from "../document/page.ts";
import { doc, resetDocumentState } from "../document/state.ts";
import { markDesignSaved } from "../projects/saved-state.ts";
import "./ask.ts";
import { installDialogKeys } from "./dialog-keys.ts";
import { installEmptyStatePlacement } from "./empty-state.ts";
import "./document-views.ts";
import { exposeShell } from "./globals.ts";
import { installPointerReadout } from "./pointer.ts";
import { installProjectNameField, updateProjectBadge } from "./project-badge.ts";
import { setEmptyStateVisible } from "./screen.ts";
import { installZoom } from "./zoom.ts";

let started = false;

/** Runs the shell's part of start-up once; the subsystems connect their own handlers on import. */
export function startDesigner(): void {
  if (started) return;
  started = true;
  exposeShell();

  fillPresetOptions();
  resetDocumentState();
  // The empty start design loses nothing when the window closes.
  markDesignSaved();
  showPageSizeFields(doc.canvasW, doc.canvasH);
  showPagePreset(doc.canvasW, doc.canvasH);
  updateProjectBadge(doc.currentProjectName);
  setEmptyStateVisible(true);

  installPointerReadout();
  refreshPageSurface();

  installProjectNameField();

  installZoom();
  installEmptyStatePlacement();
  installDialogKeys();
}
