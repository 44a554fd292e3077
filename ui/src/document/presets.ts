// Page presets of the size selector: the option captions and their sizes in millimetres.
import { mmToPx } from "./units.ts";

export interface CanvasPreset {
  /** Caption of the option. */
  label: string;
  /** Option value: width mm, "x", height mm; empty for the custom entry. */
  value: string;
}

export const CANVAS_PRESETS: readonly CanvasPreset[] = [
  { label: "Personalizado", value: "" },
  { label: "A4 vertical", value: "210x297" },
  { label: "A4 horizontal", value: "297x210" },
  { label: "A5 vertical", value: "148x210" },
  { label: "A5 horizontal", value: "210x148" },
  { label: "10×15 cm", value: "100x150" },
  { label: "Carta vertical", value: "216x279" },
];

/**
 * The value of the preset that names a page of this size in page px, or "" (Personalizado) when
 * none does.
 */
export function presetValueForPage(widthPx: number, heightPx: number): string {
  for (const p of CANVAS_PRESETS) {
    const size = parsePresetValue(p.value);
    if (size && mmToPx(size.widthMm) === widthPx && mmToPx(size.heightMm) === heightPx) {
      return p.value;
    }
  }
  return "";
}

/** The width and height in mm of a preset value, or null for the custom entry or an unknown form. */
export function parsePresetValue(value: string): { widthMm: number; heightMm: number } | null {
  const m = /^(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)$/.exec(value.trim());
  if (!m) return null;
  return { widthMm: Number(m[1]), heightMm: Number(m[2]) };
}
