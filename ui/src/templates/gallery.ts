// The template gallery: the dialog of template cards, and the choice that leads into the wizard.
import { expose } from "../expose.ts";
import galleryMarkup from "./gallery.html";
import "../styles/dialog.css";
import "./gallery.css";
import { TEMPLATES, findTemplate, type TemplateRecord } from "./templates.ts";

function galleryModal(): HTMLElement {
  let modal = document.getElementById("templates-modal");
  if (!modal) {
    document.body.insertAdjacentHTML("beforeend", galleryMarkup);
    modal = document.getElementById("templates-modal") as HTMLElement;
  }
  return modal;
}

function templateCard(t: TemplateRecord): HTMLElement {
  const card = document.createElement("button");
  card.type = "button";
  card.className = "tpl-card";
  card.dataset.templateId = t.id;
  card.addEventListener("click", () => applyTemplate(t.id));

  const img = document.createElement("img");
  img.className = "tpl-card-img";
  img.src = t.bg;
  img.alt = "";
  img.draggable = false;

  const name = document.createElement("div");
  name.className = "tpl-card-name";
  name.textContent = t.name;

  const subtitle = document.createElement("div");
  subtitle.className = "tpl-card-sub";
  subtitle.textContent = t.subtitle;

  card.append(img, name, subtitle);
  return card;
}

/** Shows the gallery with one card per template, in gallery order. */
export function openTemplatesModal(): void {
  const modal = galleryModal();
  const grid = modal.querySelector("#templates-grid") as HTMLElement;
  grid.replaceChildren(...TEMPLATES.map(templateCard));
  modal.hidden = false;
}

export function closeTemplatesModal(): void {
  const modal = document.getElementById("templates-modal");
  if (modal) modal.hidden = true;
}

/** Closes the gallery and leads into the wizard for the chosen template; the design is not touched here. */
export function applyTemplate(id: string): void {
  if (!findTemplate(id)) return;
  closeTemplatesModal();
  const openWizard = (window as unknown as Record<string, unknown>).openTemplateWizard;
  if (typeof openWizard === "function") openWizard(id);
  else console.warn("Plantillas: el asistente no está disponible");
}

galleryModal();

expose({ TEMPLATES, openTemplatesModal, closeTemplatesModal, applyTemplate });
