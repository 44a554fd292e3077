// What the template wizard makes of its fields: integer readings, the number preview and the labels.
import { createLabel, type Label } from "../document/label.ts";
import { MAX_PADDED_DIGITS } from "../content/values.ts";
import type { TemplateRecord, WizardPosition } from "./templates.ts";

/** Start, end and width of the numbering when a field gives no number (or 0). */
export const WIZARD_DEFAULT_FROM = 1;
export const WIZARD_DEFAULT_TO = 100;
export const WIZARD_DEFAULT_DIGITS = 6;

/** Where the numbering goes on a template that does not say. */
const NUM_FALLBACK: WizardPosition = {
  x: 60,
  y: 294,
  fontSize: 18,
  fontBold: true,
  color: "#1a56db",
};

/** The company fields in the order their labels are created: field id, position key, label name. */
export const COMPANY_FIELDS = [
  { fieldId: "wz-nombre", key: "nombre", name: "Empresa" },
  { fieldId: "wz-dir", key: "dir", name: "Dirección" },
  { fieldId: "wz-nif", key: "nif", name: "NIF/CIF" },
  { fieldId: "wz-tel", key: "tel", name: "Teléfono" },
  { fieldId: "wz-web", key: "web", name: "Web" },
  { fieldId: "wz-banco", key: "banco", name: "Banco" },
] as const;

export type CompanyKey = (typeof COMPANY_FIELDS)[number]["key"];

/**
 * The integer at the start of `text` (optional minus sign, then digits); trailing characters and a
 * decimal part are dropped. NaN when the text does not start with a number.
 */
export function readWizardInt(text: string): number {
  return parseInt(text, 10);
}

/** The integer read from `text`, or `fallback` when that gives no number or 0. */
export function wizardIntOr(text: string, fallback: number): number {
  return readWizardInt(text) || fallback;
}

/**
 * The number preview: the start text as typed (so typed leading zeros count towards the width),
 * filled on the left with "0" up to the width read from the digits field.
 */
export function numberPreview(prefix: string, startText: string, digitsText: string): string {
  const start = startText === "" ? "1" : startText;
  // A typed width of millions would build a string big enough to stall the dialog.
  const width = Math.min(wizardIntOr(digitsText, WIZARD_DEFAULT_DIGITS), MAX_PADDED_DIGITS);
  return prefix + start.padStart(width, "0");
}

/** The wizard's fields as typed. */
export interface WizardFields {
  company: Partial<Record<CompanyKey, string>>;
  from: string;
  to: string;
  prefix: string;
  digits: string;
}

/** Fields every wizard label shares whatever its type. */
function commonFields(lb: Label): Label {
  return Object.assign(lb, {
    align: "left",
    rotation: 0,
    fontFamily: "Arial",
    fontItalic: false,
    bcType: "CODE128",
    bcHeight: 40,
    bcWidth: 2,
    bcShowText: true,
    qrSize: 80,
    bcMode: "serie",
    imgFit: "contain",
    imgFlipH: false,
    imgFlipV: false,
    increment: 1,
    padChar: "0",
    suffix: "",
    varData: "",
  });
}

function numberingLabel(id: number, position: WizardPosition, fields: WizardFields): Label {
  return Object.assign(commonFields(createLabel("num", id)), {
    name: "Numeración",
    x: position.x,
    y: position.y,
    from: wizardIntOr(fields.from, WIZARD_DEFAULT_FROM),
    to: wizardIntOr(fields.to, WIZARD_DEFAULT_TO),
    digits: wizardIntOr(fields.digits, WIZARD_DEFAULT_DIGITS),
    prefix: fields.prefix,
    fontSize: position.fontSize ?? 18,
    fontBold: position.fontBold !== false,
    color: position.color ?? "#1a56db",
    staticText: "",
    imgSrc: "",
    boxW: 5,
    boxH: 1,
  });
}

function logoLabel(id: number, position: WizardPosition, logoDataURL: string): Label {
  return Object.assign(commonFields(createLabel("image", id)), {
    name: "Logo",
    x: position.x,
    y: position.y,
    boxW: position.boxW ?? 8,
    boxH: position.boxH ?? 2.4,
    imgSrc: logoDataURL,
    from: 1,
    to: 100,
    digits: 3,
    prefix: "",
    fontSize: 14,
    fontBold: false,
    color: "#000000",
    staticText: "",
  });
}

function companyLabel(
  id: number,
  name: string,
  position: WizardPosition | undefined,
  text: string,
): Label {
  return Object.assign(commonFields(createLabel("statictext", id)), {
    name,
    staticText: text,
    x: position?.x ?? 48,
    y: position?.y ?? 100,
    fontSize: position?.fontSize ?? 10,
    fontBold: position?.fontBold ?? false,
    color: "#111111",
    boxW: position?.boxW ?? 5,
    boxH: 0.6,
    from: 1,
    to: 1,
    digits: 3,
    prefix: "",
    imgSrc: "",
  });
}

/**
 * The labels a completed wizard puts on the page, with ids 1, 2, 3 … in creation order: the
 * numbering label always, the logo when one was chosen and the template has a place for it, then
 * one fixed text per company field that is not blank.
 */
export function buildWizardLabels(
  template: TemplateRecord,
  fields: WizardFields,
  logoDataURL: string | null,
): Label[] {
  const positions = template.wizardPositions;
  const labels: Label[] = [];
  const nextId = () => labels.length + 1;
  labels.push(numberingLabel(nextId(), positions.num ?? NUM_FALLBACK, fields));
  if (logoDataURL && positions.logo) labels.push(logoLabel(nextId(), positions.logo, logoDataURL));
  for (const field of COMPANY_FIELDS) {
    const text = (fields.company[field.key] ?? "").trim();
    if (text !== "") labels.push(companyLabel(nextId(), field.name, positions[field.key], text));
  }
  return labels;
}
