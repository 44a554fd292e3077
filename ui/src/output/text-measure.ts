// Text measurement with the web view's own faces, for layouts made in the designer.
import { fontText, type FontSpec, type TextMeasure } from "./layout-items.ts";

let scratch: CanvasRenderingContext2D | null = null;
/** The font last given to the scratch context: reading the context's own back serialises it anew. */
let scratchFont = "";
const metricsByFont = new Map<string, { ascent: number; descent: number }>();

function context(font: FontSpec): CanvasRenderingContext2D {
  scratch ??= document.createElement("canvas").getContext("2d");
  if (!scratch) throw new Error("no se pudo medir el texto");
  const text = fontText(font);
  if (scratchFont !== text) {
    scratch.font = text;
    scratchFont = text;
  }
  return scratch;
}

/** Measures with a canvas of the designer's page, the faces the design surface shows. */
export const canvasMeasure: TextMeasure = {
  width(text, font) {
    return context(font).measureText(text).width;
  },
  metrics(font) {
    const key = fontText(font);
    let known = metricsByFont.get(key);
    if (!known) {
      const m = context(font).measureText("Hg");
      known = {
        ascent: m.fontBoundingBoxAscent ?? font.sizePx * 0.9,
        descent: m.fontBoundingBoxDescent ?? font.sizePx * 0.2,
      };
      // A face still loading measures as its stand-in: only remember what the real face gave.
      if (document.fonts?.check?.(key) !== false) metricsByFont.set(key, known);
    }
    return known;
  },
};

const readyFaces = new Map<string, string>();

/**
 * Makes sure the faces of these texts are loaded, so that nothing is measured or drawn in a stand-in
 * face. Cheap once a face has been loaded for the characters asked.
 */
export async function facesReady(texts: Iterable<[FontSpec, string]>): Promise<void> {
  const waits: Promise<unknown>[] = [];
  for (const [font, text] of texts) {
    const key = fontText(font);
    const seen = readyFaces.get(key) ?? "";
    const fresh = [...new Set(text)].filter((ch) => !seen.includes(ch)).join("");
    if (seen !== "" && fresh === "") continue;
    readyFaces.set(key, seen + (fresh || " "));
    waits.push(
      // A face the web view cannot load is drawn with its fall-back, as on screen.
      Promise.resolve(document.fonts?.load(key, fresh || " ")).catch(() => undefined),
    );
  }
  await Promise.all(waits);
}
