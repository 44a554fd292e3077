// Cloud projects: the new-project dialog and the save-as dialog, and the turn of the user's choices
// that keeps the start-up load (`app.ts`) from replacing a design the user chose.
import "./cloud.css";
import markup from "./cloud-modals.html";
import { apiRequest } from "../account/api.ts";
import { emptyDesign, setProjectIdentity, transact } from "../document/changes.ts";
import { getProjectData } from "../document/project.ts";
import { START_PAGE_PRESET } from "../document/start.ts";
import { doc } from "../document/state.ts";
import { expose } from "../expose.ts";
import { waitCancellable, WaitCancelled } from "../shell/loading.ts";
import { setSaveState, setStatusInfo } from "../shell/status.ts";
import { cancelAutoSave, flushAutoSave } from "./autosave.ts";
import {
  checkSaveAsName,
  cloudSavedText,
  copyProposal,
  createdProjectId,
  quotedName,
  saveAsFailureText,
} from "./cloud-rules.ts";
import { errorText } from "./rules.ts";
import { markDesignSaved } from "./saved-state.ts";
import { letDesignGo } from "./unsaved.ts";

const FOCUS_DELAY_MS = 100;
const EMPTY_NAME_MS = 2000;
const SAME_NAME_MS = 2500;

const NEW_NAME_PLACEHOLDER = "Ej: Etiquetas Agosto 2026";
const COPY_NAME_PLACEHOLDER = "Nombre de la copia…";

/**
 * Bumped whenever the design is replaced by the user's choice (a new project, a save-as). The
 * start-up load, which may answer late, never puts a cloud project over such a choice.
 */
let designTurn = 0;

/** Set once the user took back an unsaved design at start: the start-up load leaves it in place. */
let designRecovered = false;

/** The user has chosen the open design (an unsaved design taken back): no cloud load replaces it. */
export function claimDesignForUser(): void {
  designTurn += 1;
  designRecovered = true;
}

/** The turn of the user's choices now; the start-up load compares it with the one it began at. */
export function designTurnNow(): number {
  return designTurn;
}

/** Whether the start-up load may still replace the design it found when it began. */
export function designUntouchedSince(turn: number): boolean {
  // A file made current meanwhile (opened, saved) is the user's work: autosave would write a cloud
  // project over it.
  return turn === designTurn && !designRecovered && doc.currentFilePath === null;
}

/** Whether the user took back an unsaved design at start (no cloud load replaces it). */
export function designRecoveredByUser(): boolean {
  return designRecovered;
}

function byId<T extends HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

// ---- Name fields -------------------------------------------------------------------------------

/** Pending restores of refused name fields, by field id, so that a new refusal starts its own delay. */
const refusalTimers = new Map<string, ReturnType<typeof setTimeout>>();

/**
 * Marks a name field as refused, showing `warning` as its placeholder when given, and after `ms`
 * shows it normal again with its usual placeholder `usual`.
 */
function refuseName(
  input: HTMLInputElement,
  warning: string | null,
  usual: string,
  ms: number,
): void {
  input.classList.add("invalid");
  input.placeholder = warning ?? usual;
  clearTimeout(refusalTimers.get(input.id));
  refusalTimers.set(
    input.id,
    setTimeout(() => {
      refusalTimers.delete(input.id);
      input.classList.remove("invalid");
      input.placeholder = usual;
    }, ms),
  );
}

/** Ends a refusal at once, for a dialog opened again. */
function clearRefusal(input: HTMLInputElement, placeholder: string): void {
  clearTimeout(refusalTimers.get(input.id));
  refusalTimers.delete(input.id);
  input.classList.remove("invalid");
  input.placeholder = placeholder;
}

function openDialog(modalId: string, input: HTMLInputElement, selectText: boolean): void {
  byId(modalId)?.classList.add("open");
  setTimeout(() => {
    input.focus();
    if (selectText) input.select();
  }, FOCUS_DELAY_MS);
}

// ---- New project -------------------------------------------------------------------------------

/** Opens the new-project dialog, once the design's unsaved changes have been saved or let go. */
export async function newProject(): Promise<void> {
  const input = byId<HTMLInputElement>("new-project-name");
  if (!input) return;
  if (!(await letDesignGo("antes de empezar un proyecto nuevo"))) return;
  clearRefusal(input, NEW_NAME_PLACEHOLDER);
  input.value = "";
  openDialog("new-project-modal", input, false);
}

export function closeNewProjectModal(): void {
  byId("new-project-modal")?.classList.remove("open");
}

/** An empty A4 design named `name`, without a file: nothing of the previous design is kept. */
function resetToNewDesign(name: string): void {
  designTurn += 1;
  // The previous file keeps what it holds: a pending write of the previous design is dropped.
  cancelAutoSave();
  // A new design, not an edit: every view shows it (a white page, the empty-state notice, no
  // selection, no history) and nothing is written for it.
  transact(
    () => {
      emptyDesign({ startPage: true, restartIds: true });
      setProjectIdentity(name, null);
    },
    { cause: "new", step: "none" },
  );
  const preset = byId<HTMLSelectElement>("canvas-preset");
  if (preset) preset.value = START_PAGE_PRESET;
  setSaveState("☁ sin guardar", null);
  setStatusInfo("Nuevo proyecto: " + name);
  markDesignSaved();
}

/**
 * Makes the open design a new project without a file, about to be replaced (a template applied
 * over it): the file it came from keeps what it holds, with a pending change of its own design
 * written first, and is never written with what comes next. The design itself stays to be undone.
 */
export function startUnsavedProject(name: string): void {
  designTurn += 1;
  // Captures the file and the design before they change below.
  void flushAutoSave();
  setProjectIdentity(name, null);
  setSaveState("☁ sin guardar", null);
}

/** Creates the named project: the empty design at once, then its cloud copy. */
export async function confirmNewProject(): Promise<void> {
  const input = byId<HTMLInputElement>("new-project-name");
  if (!input) return;
  const name = input.value.trim();
  if (name === "") {
    refuseName(input, "⚠ El nombre es obligatorio", NEW_NAME_PLACEHOLDER, EMPTY_NAME_MS);
    return;
  }
  closeNewProjectModal();
  // The new design is there at once; only its cloud copy waits on the network, and the user may
  // stop waiting for it.
  resetToNewDesign(name);
  const turn = designTurn;
  try {
    const answer = await waitCancellable(
      "Creando proyecto…",
      apiRequest("POST", "/api/projects", { name, data: { ...getProjectData(), name } }),
    );
    createdProjectId(answer);
    setSaveState(cloudSavedText(name), "cloud-saved");
  } catch (error) {
    console.warn("Nuevo proyecto en la nube:", errorText(error));
    // A design replaced meanwhile (another new project) has its own status to show.
    if (turn === designTurn) setStatusInfo("Proyecto creado — guarda cuando tengas conexión");
  }
}

// ---- Save as -----------------------------------------------------------------------------------

export function saveProjectAs(): void {
  const input = byId<HTMLInputElement>("save-as-name");
  if (!input) return;
  clearRefusal(input, COPY_NAME_PLACEHOLDER);
  input.value = copyProposal(doc.currentProjectName);
  openDialog("save-as-modal", input, true);
}

export function closeSaveAsModal(): void {
  byId("save-as-modal")?.classList.remove("open");
}

/**
 * Saves a cloud copy of the design under a new name and goes on editing the copy: the file the
 * design came from is no longer current, so it keeps its content.
 */
export async function confirmSaveAs(): Promise<void> {
  const input = byId<HTMLInputElement>("save-as-name");
  if (!input) return;
  const name = input.value.trim();
  switch (checkSaveAsName(input.value, doc.currentProjectName)) {
    case "empty":
      refuseName(input, null, COPY_NAME_PLACEHOLDER, EMPTY_NAME_MS);
      return;
    case "same":
      input.value = "";
      refuseName(
        input,
        "⚠ El nombre debe ser diferente al actual",
        COPY_NAME_PLACEHOLDER,
        SAME_NAME_MS,
      );
      return;
  }
  closeSaveAsModal();
  try {
    const answer = await waitCancellable(
      "Guardando copia como " + quotedName(name) + "…",
      apiRequest("POST", "/api/projects", { name, data: { ...getProjectData(), name } }),
    );
    createdProjectId(answer);
  } catch (error) {
    // Cancelled by the user: nothing changed, and there is nothing to report.
    if (error instanceof WaitCancelled) setStatusInfo("Copia cancelada: no se guardó nada");
    else alert(saveAsFailureText(error));
    return;
  }
  designTurn += 1;
  cancelAutoSave();
  setProjectIdentity(name, null);
  markDesignSaved();
  setSaveState(cloudSavedText(name), "cloud-saved");
  setStatusInfo("Ahora editás: " + quotedName(name));
}

// ---- Start -------------------------------------------------------------------------------------

document.body.insertAdjacentHTML("beforeend", markup);

for (const [id, confirm] of [
  ["new-project-name", confirmNewProject],
  ["save-as-name", confirmSaveAs],
] as const) {
  byId(id)?.addEventListener("keydown", (e) => {
    // Enter while an input method composes a word only ends the composition.
    if (e.key !== "Enter" || e.isComposing) return;
    e.preventDefault();
    void confirm();
  });
}

expose({
  newProject,
  closeNewProjectModal,
  confirmNewProject,
  saveProjectAs,
  closeSaveAsModal,
  confirmSaveAs,
});
