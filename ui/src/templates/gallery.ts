// The template gallery: the dialog of cards. A numbered job becomes the design at once; a business
// document leads into the wizard. Either asks first about the design's unsaved changes.
import { selectLabelId, setProjectIdentity, transact } from "../document/changes.ts";
import { applyProjectData } from "../document/project.ts";
import { expose } from "../expose.ts";
import { startUnsavedProject } from "../projects/cloud.ts";
import { markDesignSaved } from "../projects/saved-state.ts";
import { letDesignGo } from "../projects/unsaved.ts";
import { setStatusInfo } from "../shell/status.ts";
import { jobPreviewSvg } from "./job-preview.ts";
import { findNumberedJob, NUMBERED_JOBS, type NumberedJob } from "./jobs.ts";
import galleryMarkup from "./gallery.html";
import "../styles/dialog.css";
import "./gallery.css";
import { TEMPLATES, findTemplate, type TemplateRecord } from "./templates.ts";
import { openTemplateWizard } from "./wizard.ts";

function galleryModal(): HTMLElement {
  let modal = document.getElementById("templates-modal");
  if (!modal) {
    document.body.insertAdjacentHTML("beforeend", galleryMarkup);
    modal = document.getElementById("templates-modal") as HTMLElement;
  }
  return modal;
}

function card(name: string, subtitle: string, picture: string): HTMLButtonElement {
  const card = document.createElement("button");
  card.type = "button";
  card.className = "tpl-card";

  const img = document.createElement("img");
  img.className = "tpl-card-img";
  img.src = picture;
  img.alt = "";
  img.draggable = false;

  const title = document.createElement("div");
  title.className = "tpl-card-name";
  title.textContent = name;

  const sub = document.createElement("div");
  sub.className = "tpl-card-sub";
  sub.textContent = subtitle;

  card.append(img, title, sub);
  return card;
}

function templateCard(t: TemplateRecord): HTMLElement {
  const c = card(t.name, t.subtitle, t.bg);
  c.dataset.templateId = t.id;
  c.addEventListener("click", () => void applyTemplate(t.id));
  return c;
}

/** Pictures of the jobs' first sheets, made once: they never change. */
const jobPictures = new Map<string, string>();

function jobCard(job: NumberedJob): HTMLElement {
  let picture = jobPictures.get(job.id);
  if (picture === undefined) {
    picture = "data:image/svg+xml," + encodeURIComponent(jobPreviewSvg(job.record()));
    jobPictures.set(job.id, picture);
  }
  const c = card(job.name, job.subtitle, picture);
  c.dataset.jobId = job.id;
  c.addEventListener("click", () => void useNumberedJob(job.id));
  return c;
}

/** Shows the gallery: the numbered jobs, then one card per template in gallery order. */
export function openTemplatesModal(): void {
  const modal = galleryModal();
  const jobs = modal.querySelector("#jobs-grid") as HTMLElement;
  jobs.replaceChildren(...NUMBERED_JOBS.map(jobCard));
  const grid = modal.querySelector("#templates-grid") as HTMLElement;
  grid.replaceChildren(...TEMPLATES.map(templateCard));
  modal.hidden = false;
}

export function closeTemplatesModal(): void {
  const modal = document.getElementById("templates-modal");
  if (modal) modal.hidden = true;
}

/** What the question says of a template: the design goes when the template takes its place. */
function beforeUsing(name: string): string {
  return `antes de usar la plantilla «${name}»`;
}

/**
 * Closes the gallery and, once the design's unsaved changes have been saved or let go, leads into
 * the wizard for the chosen template; the design changes only when the wizard is completed.
 */
export async function applyTemplate(id: string): Promise<void> {
  const template = findTemplate(id);
  if (!template) return;
  closeTemplatesModal();
  if (!(await letDesignGo(beforeUsing(template.name)))) return;
  openTemplateWizard(id);
}

/**
 * Closes the gallery and, once the design's unsaved changes have been saved or let go, makes the
 * job the design: a new project without a file, with its number selected for its range.
 */
export async function useNumberedJob(id: string): Promise<void> {
  const job = findNumberedJob(id);
  if (!job) return;
  closeTemplatesModal();
  if (!(await letDesignGo(beforeUsing(job.name)))) return;
  const record = job.record();
  startUnsavedProject(job.name);
  transact(() => {
    void applyProjectData(record);
    setProjectIdentity(job.name, null);
    selectLabelId(job.selectedLabelId);
  });
  // Untouched, the job loses nothing when it goes: the gallery holds it.
  markDesignSaved();
  setStatusInfo(`«${job.name}» listo: cambiá los textos y el rango, y exportá`);
}

galleryModal();

expose({ TEMPLATES, openTemplatesModal, closeTemplatesModal, applyTemplate, useNumberedJob });
