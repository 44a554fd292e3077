// The marks of the millimetre rulers along the page, as plain numbers.

/** One mark: where it falls in page px, how long it is, and the centimetre it names. */
export interface RulerMark {
  pos: number;
  size: "cm" | "half" | "mm";
  label?: string;
}

/**
 * Marks every millimetre of a page side `lengthPx` long at `pxPerMm`: longer at each half
 * centimetre, longest and numbered (in mm) at each centimetre. Millimetre marks closer than
 * `minGapPx` on screen are left out, so a small zoom shows only the marks it can tell apart.
 */
export function rulerMarks(lengthPx: number, pxPerMm: number, minGapPx = 0): RulerMark[] {
  if (!(pxPerMm > 0) || !(lengthPx > 0)) return [];
  const marks: RulerMark[] = [];
  const everyMm = pxPerMm >= minGapPx;
  const lastMm = Math.floor(lengthPx / pxPerMm + 1e-9);
  for (let mm = 0; mm <= lastMm; mm++) {
    const pos = Math.round(mm * pxPerMm * 100) / 100;
    if (mm % 10 === 0) marks.push({ pos, size: "cm", label: String(mm) });
    else if (mm % 5 === 0) marks.push({ pos, size: "half" });
    else if (everyMm) marks.push({ pos, size: "mm" });
  }
  return marks;
}
