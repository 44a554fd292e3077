// The unit the properties panel shows positions and sizes in, kept between starts. The record keeps
// its own units (positions in page px, boxes in cm) whatever is chosen.
import { currentPxPerCm } from "../document/page.ts";
import type { LengthUnit, LengthUnits } from "./props-layout.ts";

const UNIT_KEY = "velumo_length_unit";
const UNITS: readonly LengthUnit[] = ["mm", "cm", "px"];

/** People who lay out printed sheets measure in millimetres. */
export const DEFAULT_LENGTH_UNIT: LengthUnit = "mm";

export const UNIT_CHOICES: { caption: string; value: LengthUnit }[] = [
  { caption: "Milímetros (mm)", value: "mm" },
  { caption: "Centímetros (cm)", value: "cm" },
  { caption: "Píxeles de página (px)", value: "px" },
];

/** The unit chosen, or the default when none was or the stored one is unknown. */
export function lengthUnit(): LengthUnit {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(UNIT_KEY);
  } catch {
    // A store that cannot be read leaves the default.
  }
  return UNITS.find((u) => u === stored) ?? DEFAULT_LENGTH_UNIT;
}

/** Keeps the unit for the next start; a store that refuses it still changes this session's. */
let sessionUnit: LengthUnit | null = null;
export function setLengthUnit(unit: LengthUnit): void {
  sessionUnit = unit;
  try {
    localStorage.setItem(UNIT_KEY, unit);
  } catch {
    // Kept for this session only.
  }
}

/** The units the panel shows lengths in now. */
export function panelLengthUnits(): LengthUnits {
  const unit = sessionUnit ?? lengthUnit();
  return { position: unit, size: unit, pxPerCm: currentPxPerCm() };
}
