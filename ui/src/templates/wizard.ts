// The template wizard: three steps of company data, logo and numbering that turn a template into a design.
import { expose } from "../expose.ts";
import { doc, DEFAULT_PROJECT_NAME } from "../document/state.ts";
import { resizeCanvas } from "../document/page.ts";
import { loadBgFromUrl } from "../background/background.ts";
import {
  blobToDataURL,
  openPictureFile,
  pictureType,
  PictureRefusal,
} from "../background/picture-load.ts";
import { replaceLabels, setSheetRepeat } from "../document/changes.ts";
import { changeDocument } from "../document/store.ts";
import { startUnsavedProject } from "../projects/cloud.ts";
import { setInfo } from "../editing/screen.ts";
import { selectLabel } from "../editing/selection.ts";
import { snapshotForUndo } from "../editing/undo.ts";
import { findTemplate } from "./templates.ts";
import {
  buildWizardLabels,
  COMPANY_FIELDS,
  numberPreview,
  WIZARD_DEFAULT_DIGITS,
  type WizardFields,
} from "./wizard-rules.ts";
import wizardMarkup from "./wizard.html";
import "../styles/dialog.css";
import "./wizard.css";

const STEP_COUNT = 3;
const READY_DELAY_MS = 3000;

let _wizardTemplateId: string | null = null;
let _wizardStep = 1;
let _wizardLogoDataURL: string | null = null;

/** Bumped whenever the logo is cleared, so that a file still being read cannot come back afterwards. */
let logoTurn = 0;
let readyTimer: ReturnType<typeof setTimeout> | null = null;

function el<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

function fieldValue(id: string): string {
  return el<HTMLInputElement>(id)?.value ?? "";
}

function setFieldValue(id: string, value: string): void {
  const input = el<HTMLInputElement>(id);
  if (input) input.value = value;
}

function wizardModal(): HTMLElement {
  let modal = el("template-wizard-modal");
  if (!modal) {
    document.body.insertAdjacentHTML("beforeend", wizardMarkup);
    modal = el("template-wizard-modal") as HTMLElement;
    connectControls();
  }
  return modal;
}

function connectControls(): void {
  const drop = el("wz-logo-drop");
  const input = el<HTMLInputElement>("wz-logo-input");
  drop?.addEventListener("click", () => input?.click());
  drop?.addEventListener("keydown", (e) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      input?.click();
    }
  });
  drop?.addEventListener("dragover", (e) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
    drop.classList.add("drag-over");
  });
  drop?.addEventListener("dragleave", () => drop.classList.remove("drag-over"));
  drop?.addEventListener("drop", (e) => {
    drop.classList.remove("drag-over");
    wzHandleLogoDrop(e);
  });
  input?.addEventListener("change", () => wzHandleLogoFile(input));
  el("wz-logo-clear")?.addEventListener("click", () => wzClearLogo());
  for (const id of ["wz-from", "wz-prefix", "wz-digits"]) {
    el(id)?.addEventListener("input", () => wzUpdateNumPreview());
  }
}

/** Opens the wizard afresh for the template with `id`; an unknown id does nothing. */
export function openTemplateWizard(id: string): void {
  const template = findTemplate(id);
  if (!template) return;
  const modal = wizardModal();
  _wizardTemplateId = template.id;
  _wizardStep = 1;
  _wizardLogoDataURL = null;

  for (const field of COMPANY_FIELDS) setFieldValue(field.fieldId, "");
  const num = template.wizardPositions.num;
  setFieldValue("wz-from", "1");
  setFieldValue("wz-to", "100");
  setFieldValue("wz-prefix", num?.prefix ?? "");
  setFieldValue("wz-digits", String(num?.digits ?? WIZARD_DEFAULT_DIGITS));
  wzClearLogo();

  const title = el("wz-title");
  if (title) title.textContent = "Configurar: " + template.name;
  wizardRenderStep();
  modal.hidden = false;
}

/** Hides the wizard; the design is left as it is. */
export function closeTemplateWizard(): void {
  const modal = el("template-wizard-modal");
  if (modal) modal.hidden = true;
}

function stepState(n: number): "done" | "current" | "later" {
  if (n < _wizardStep) return "done";
  return n === _wizardStep ? "current" : "later";
}

/** Brings the stepper, the visible step and the buttons in line with the current step. */
export function wizardRenderStep(): void {
  for (let n = 1; n <= STEP_COUNT; n++) {
    const dot = el("wz-dot-" + n);
    if (dot) {
      dot.classList.remove("done", "current", "later");
      dot.classList.add(stepState(n));
    }
    const content = el("wz-content-" + n);
    if (content) content.hidden = n !== _wizardStep;
  }
  for (let n = 1; n < STEP_COUNT; n++) {
    el("wz-line-" + n)?.classList.toggle("done", n < _wizardStep);
  }
  const back = el("wz-btn-back");
  if (back) back.hidden = _wizardStep < 2;
  const skip = el("wz-btn-skip");
  if (skip) skip.hidden = _wizardStep !== 2;
  const next = el("wz-btn-next");
  if (next) next.textContent = _wizardStep === STEP_COUNT ? "✓ Aplicar plantilla" : "Siguiente →";
  if (_wizardStep === STEP_COUNT) wzUpdateNumPreview();
}

/** Moves on one step; on the last step applies the template. "Saltar este paso" runs this too. */
export function wizardNext(): void {
  if (_wizardStep >= STEP_COUNT) {
    wizardApply();
    return;
  }
  _wizardStep += 1;
  wizardRenderStep();
}

export function wizardBack(): void {
  if (_wizardStep <= 1) return;
  _wizardStep -= 1;
  wizardRenderStep();
}

/** Shows the first number as the numbering label will write it. */
export function wzUpdateNumPreview(): void {
  const preview = el("wz-num-preview");
  if (!preview) return;
  preview.textContent = numberPreview(
    fieldValue("wz-prefix"),
    fieldValue("wz-from"),
    fieldValue("wz-digits"),
  );
}

function showLogo(dataURL: string | null): void {
  const img = el<HTMLImageElement>("wz-logo-img");
  if (img) {
    if (dataURL) img.src = dataURL;
    else img.removeAttribute("src");
  }
  const preview = el("wz-logo-preview");
  if (preview) preview.hidden = !dataURL;
  const placeholder = el("wz-logo-placeholder");
  if (placeholder) placeholder.hidden = !!dataURL;
  const clear = el("wz-logo-clear");
  if (clear) clear.hidden = !dataURL;
}

/**
 * Checks and decodes `file` like every picture the user chooses, then makes its bytes the logo as a
 * data URL, unless the logo was cleared meanwhile. A refused file says why and changes nothing.
 */
function takeLogoFile(file: File): void {
  const turn = logoTurn;
  void (async () => {
    let dataURL: string;
    try {
      const { header } = await openPictureFile(file, file.name);
      dataURL = await blobToDataURL(file, pictureType(header.kind));
    } catch (error) {
      if (error instanceof PictureRefusal) alert(error.message);
      else console.warn("Asistente: no se pudo leer el logo", file.name, error);
      return;
    }
    if (turn !== logoTurn) return;
    _wizardLogoDataURL = dataURL;
    showLogo(_wizardLogoDataURL);
  })();
}

/** Takes the first file chosen in the logo picker. */
export function wzHandleLogoFile(input: HTMLInputElement): void {
  const file = input.files?.[0];
  if (file) takeLogoFile(file);
}

/** Takes the first dropped file when it is a picture; anything else is ignored without a word. */
export function wzHandleLogoDrop(event: DragEvent): void {
  event.preventDefault();
  const file = event.dataTransfer?.files?.[0];
  if (file && file.type.startsWith("image/")) takeLogoFile(file);
}

/** Forgets the logo and empties its preview and picker. */
export function wzClearLogo(): void {
  logoTurn += 1;
  _wizardLogoDataURL = null;
  showLogo(null);
  setFieldValue("wz-logo-input", "");
}

function wizardFields(): WizardFields {
  const company: WizardFields["company"] = {};
  for (const field of COMPANY_FIELDS) company[field.key] = fieldValue(field.fieldId);
  return {
    company,
    from: fieldValue("wz-from"),
    to: fieldValue("wz-to"),
    prefix: fieldValue("wz-prefix"),
    digits: fieldValue("wz-digits"),
  };
}

/**
 * Puts the template's labels, page and background in place of the design, as a new project without
 * a file: the file the design came from keeps its content, and undo brings the design back whole.
 */
export function wizardApply(): void {
  const template = findTemplate(_wizardTemplateId);
  if (!template) return;
  closeTemplateWizard();
  // One change of the design: the views show it once, a panel edit still pending (of a label that
  // goes; ids start again at 1) is dropped, and autosave keeps its backup copy.
  changeDocument(() => {
    snapshotForUndo();
    startUnsavedProject(DEFAULT_PROJECT_NAME);
    if (doc.repeat !== null) setSheetRepeat(null);
    setFieldValue("canvas-w", String(template.canvasW));
    setFieldValue("canvas-h", String(template.canvasH));
    resizeCanvas();
    void loadBgFromUrl(template.bg);

    const labels = buildWizardLabels(template, wizardFields(), _wizardLogoDataURL);
    doc.labelCounter = labels.length;
    replaceLabels(labels, "template");
    selectLabel(labels[0].id);
  });
  setInfo('Plantilla "' + template.name + '" configurada');
  if (readyTimer !== null) clearTimeout(readyTimer);
  readyTimer = setTimeout(() => {
    readyTimer = null;
    setInfo("Velumo listo");
  }, READY_DELAY_MS);
}

wizardModal();

expose({
  openTemplateWizard,
  closeTemplateWizard,
  wizardRenderStep,
  wizardNext,
  wizardBack,
  wzUpdateNumPreview,
  wzHandleLogoFile,
  wzHandleLogoDrop,
  wzClearLogo,
  wizardApply,
});

// The wizard's state is read from the page for diagnosis and tests; it is changed only from here.
for (const [name, read] of Object.entries({
  _wizardTemplateId: () => _wizardTemplateId,
  _wizardStep: () => _wizardStep,
  _wizardLogoDataURL: () => _wizardLogoDataURL,
})) {
  Object.defineProperty(window, name, { get: read, configurable: true });
}
