// Writes the four business-document backgrounds into templates/ from the one shared drawing.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

/** The three texts that tell the documents apart, keyed by the background's file name. */
export const TEMPLATE_TEXTS = {
  recibo: { title: "RECIBO", subtitle: "Comprobante de pago", numberCaption: "Nº RECIBO" },
  albaran: {
    title: "ALBARÁN",
    subtitle: "Nota de entrega / despacho",
    numberCaption: "Nº ALBARÁN",
  },
  factura: { title: "FACTURA", subtitle: "Factura comercial", numberCaption: "Nº FACTURA" },
  proforma: { title: "PROFORMA", subtitle: "Factura proforma", numberCaption: "Nº PROFORMA" },
};

const SLOTS = ["title", "subtitle", "numberCaption"];

function escapeXml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** The shared drawing, with `{{title}}`, `{{subtitle}}` and `{{numberCaption}}` still open. */
export function readDrawing() {
  return readFileSync(join(here, "template-drawing.svg"), "utf8");
}

/** One background: the drawing with its three texts filled in. */
export function templateSvg(drawing, texts) {
  let svg = drawing;
  for (const slot of SLOTS) {
    const marker = `{{${slot}}}`;
    // A drawing edited so that a text appears twice or not at all would silently give wrong files.
    if (svg.split(marker).length !== 2) {
      throw new Error(`template-drawing.svg must hold ${marker} exactly once`);
    }
    if (typeof texts[slot] !== "string") throw new Error(`missing text for ${marker}`);
    svg = svg.replace(marker, () => escapeXml(texts[slot]));
  }
  return svg;
}

export default async function generateTemplates({ outDir }) {
  const drawing = readDrawing();
  const folder = join(outDir, "templates");
  mkdirSync(folder, { recursive: true });
  for (const [id, texts] of Object.entries(TEMPLATE_TEXTS)) {
    writeFileSync(join(folder, `${id}.svg`), templateSvg(drawing, texts));
  }
}
