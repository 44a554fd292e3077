// The four ready-made business documents: their backgrounds, page sizes and where the wizard places each field.

/** Where the wizard puts one field: top-left corner in page px, box sizes in cm, font size in page px. */
export interface WizardPosition {
  x: number;
  y: number;
  fontSize?: number;
  fontBold?: boolean;
  boxW?: number;
  boxH?: number;
  color?: string;
  prefix?: string;
  digits?: number;
}

/** The wizard's field keys, in the order the wizard creates their labels (after `num` and `logo`). */
export type WizardFieldKey = "logo" | "nombre" | "dir" | "nif" | "tel" | "web" | "banco" | "num";

export interface TemplateRecord {
  /** Key of the template; also the file name of its background. */
  id: string;
  /** Shown on the card and in the wizard's title. */
  name: string;
  /** Second line of the card. */
  subtitle: string;
  /** Path of the background in the document store. */
  bg: string;
  /** Page width in mm set when the template is applied. */
  canvasW: number;
  /** Page height in mm set when the template is applied. */
  canvasH: number;
  wizardPositions: Partial<Record<WizardFieldKey, WizardPosition>>;
}

/** The positions match the shared drawing, so they are the same for every template but the number prefix. */
function positionsWithPrefix(prefix: string): Record<WizardFieldKey, WizardPosition> {
  return {
    logo: { x: 430, y: 90, boxW: 8.4, boxH: 2.4 },
    nombre: { x: 48, y: 127, fontSize: 10, fontBold: true, boxW: 9 },
    dir: { x: 48, y: 155, fontSize: 10, fontBold: false, boxW: 9 },
    nif: { x: 48, y: 183, fontSize: 10, fontBold: false, boxW: 9 },
    tel: { x: 48, y: 211, fontSize: 10, fontBold: false, boxW: 9 },
    web: { x: 430, y: 196, fontSize: 10, fontBold: false, boxW: 8.4 },
    banco: { x: 430, y: 223, fontSize: 10, fontBold: false, boxW: 8.4 },
    num: { x: 60, y: 294, fontSize: 18, fontBold: true, color: "#1a56db", prefix, digits: 6 },
  };
}

function a4Template(id: string, name: string, subtitle: string, prefix: string): TemplateRecord {
  return {
    id,
    name,
    subtitle,
    bg: `/templates/${id}.svg`,
    canvasW: 210,
    canvasH: 297,
    wizardPositions: positionsWithPrefix(prefix),
  };
}

/** The templates in gallery order. */
export const TEMPLATES: readonly TemplateRecord[] = [
  a4Template("recibo", "Recibo", "Comprobante de pago", "REC-"),
  a4Template("albaran", "Albarán", "Nota de entrega", "ALB-"),
  a4Template("factura", "Factura", "Factura comercial", "FAC-"),
  a4Template("proforma", "Proforma", "Factura proforma", "PRO-"),
];

/** The template with this id, or undefined. */
export function findTemplate(id: unknown): TemplateRecord | undefined {
  return TEMPLATES.find((t) => t.id === id);
}
