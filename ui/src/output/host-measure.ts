// Text measured by the host, with the faces and settings its output engine draws with: the layouts
// of every output (export, print, the export command) are made from these widths, so a line is
// centred or wrapped on paper where the engine puts it. The page asks once per batch of sheets.
import type { InvokeOne } from "../bridge/commands.ts";
import type { FontSpec, TextMeasure } from "./layout-items.ts";

/** Runs the host's text measuring (`measure_texts`). */
export type MeasureInvoke = InvokeOne<"measure_texts">;

/**
 * Makes layouts with the host's measurements: `make` is given a measure and may be run more than
 * once; only the result of a run that had every width it asked for is kept.
 */
export type MeasuredLayout = <T>(make: (measure: TextMeasure) => T) => Promise<T>;

type Metrics = { ascent: number; descent: number };

/** Widths known beyond this many are forgotten before the next batch, so a long run stays small. */
const MAX_KNOWN_TEXTS = 50_000;

/**
 * A batch whose layout still asks for new widths after this many answers has a fault: each answer
 * adds every width the last attempt missed, and wrapping a box only asks for a few more.
 */
const MAX_ROUNDS = 16;

const widthsByFont = new Map<string, Map<string, number>>();
const metricsByFont = new Map<string, Metrics>();
let knownTexts = 0;

/** One key per face; the family last, so no family name can make two faces share a key. */
export function fontKey(font: FontSpec): string {
  return `${font.italic ? "i" : "-"}${font.bold ? "b" : "-"}${font.sizePx}|${font.family}`;
}

/** The face as the host reads it. */
function hostFont(font: FontSpec): FontSpec {
  return { family: font.family, sizePx: font.sizePx, bold: font.bold, italic: font.italic };
}

/** What one attempt at a batch asked for and the host has not measured yet. */
class Misses {
  readonly fonts = new Map<string, FontSpec>();
  readonly texts: [string, string][] = [];
  private readonly seen = new Set<string>();

  font(key: string, font: FontSpec): void {
    if (!this.fonts.has(key)) this.fonts.set(key, hostFont(font));
  }

  text(key: string, font: FontSpec, text: string): void {
    this.font(key, font);
    const id = `${key}\n${text}`;
    if (this.seen.has(id)) return;
    this.seen.add(id);
    this.texts.push([key, text]);
  }

  get empty(): boolean {
    return this.fonts.size === 0;
  }
}

/** A measure that answers from what the host has told, and notes everything else. */
function knownMeasure(misses: Misses): TextMeasure {
  return {
    width(text, font) {
      if (text === "" || !(font.sizePx > 0)) return 0;
      const key = fontKey(font);
      const width = widthsByFont.get(key)?.get(text);
      if (width !== undefined) return width;
      misses.text(key, font, text);
      // A stand-in close to real text, so the next attempt asks for the widths it will keep.
      return text.length * font.sizePx * 0.55;
    },
    metrics(font) {
      const key = fontKey(font);
      const metrics = metricsByFont.get(key);
      if (metrics) return metrics;
      misses.font(key, font);
      return { ascent: font.sizePx * 0.9, descent: font.sizePx * 0.2 };
    },
  };
}

function isNumberPair(v: unknown): v is [number, number] {
  return Array.isArray(v) && v.length === 2 && v.every((n) => typeof n === "number");
}

/** Asks the host for every width and face that one attempt missed, in one call. */
async function askHost(invoke: MeasureInvoke, misses: Misses): Promise<void> {
  const keys = [...misses.fonts.keys()];
  const index = new Map(keys.map((key, i) => [key, i]));
  const answer: { widths?: unknown; metrics?: unknown } | null = await invoke("measure_texts", {
    fonts: keys.map((key) => misses.fonts.get(key)!),
    texts: misses.texts.map(([key, text]) => [index.get(key)!, text]),
  });
  const widths = answer?.widths;
  const metrics = answer?.metrics;
  if (
    !Array.isArray(widths) ||
    !Array.isArray(metrics) ||
    widths.length !== misses.texts.length ||
    metrics.length !== keys.length ||
    !widths.every((w) => typeof w === "number") ||
    !metrics.every(isNumberPair)
  ) {
    throw new Error("el programa no midió el texto");
  }
  keys.forEach((key, i) => {
    const [ascent, descent] = metrics[i] as [number, number];
    metricsByFont.set(key, { ascent, descent });
  });
  misses.texts.forEach(([key, text], i) => {
    let texts = widthsByFont.get(key);
    if (!texts) widthsByFont.set(key, (texts = new Map()));
    texts.set(text, widths[i] as number);
    knownTexts++;
  });
}

/** Layouts measured by the host behind `invoke` (the bridge's `measure_texts`). */
export function hostMeasuredLayout(invoke: MeasureInvoke): MeasuredLayout {
  return async (make) => {
    if (knownTexts > MAX_KNOWN_TEXTS) {
      widthsByFont.clear();
      knownTexts = 0;
    }
    for (let round = 0; ; round++) {
      const misses = new Misses();
      // A fresh measure for every attempt: symbols made from stand-in widths are never reused.
      const result = make(knownMeasure(misses));
      if (misses.empty) return result;
      if (round === MAX_ROUNDS) throw new Error("el texto de la hoja no se pudo medir");
      await askHost(invoke, misses);
    }
  };
}

/** Layouts made with a measure that answers at once (the export command's, in the host itself). */
export function immediateLayout(measure: TextMeasure): MeasuredLayout {
  return async (make) => make(measure);
}
