// Pure rules of the sheet rasteriser: draw scale, output size, text wrapping and picture fitting.

/** Page px per inch. */
export const SCREEN_DPI = 96;
/** The resolution a sheet is drawn at when none is asked for. */
export const DEFAULT_DPI = 300;

/**
 * Browsers refuse drawing surfaces beyond these (WebKit and Chromium alike): a bigger one is made
 * silently empty, so the rasteriser checks before drawing instead of producing blank sheets.
 */
export const MAX_SURFACE_SIDE_PX = 32767;
export const MAX_SURFACE_AREA_PX = 268435456;

/** Output pixels per page px that `dpi` asks for at least. */
export function minimumScale(dpi: number): number {
  return (Number.isFinite(dpi) && dpi > 0 ? dpi : DEFAULT_DPI) / SCREEN_DPI;
}

/**
 * The draw scale of a sheet: the minimum scale of `dpi`, raised to the background picture's own
 * density when it is drawn and has more pixels than that.
 */
export function drawScale(
  dpi: number,
  pageWidthPx: number,
  includeBg: boolean,
  bgNaturalW: number,
): number {
  const min = minimumScale(dpi);
  if (!includeBg || !(bgNaturalW > 0) || !(pageWidthPx > 0)) return min;
  return Math.max(bgNaturalW / pageWidthPx, min);
}

/** Rounds to the nearest whole number, halves upwards. */
export function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}

/** The output surface's size in pixels for a page of w × h page px drawn at `scale`. */
export function outputSize(
  pageWidthPx: number,
  pageHeightPx: number,
  scale: number,
): { width: number; height: number } {
  return { width: roundHalfUp(pageWidthPx * scale), height: roundHalfUp(pageHeightPx * scale) };
}

/** Why a surface of this size cannot be drawn, or null when it can. */
export function surfaceSizeProblem(width: number, height: number): string | null {
  if (
    width < 1 ||
    height < 1 ||
    width > MAX_SURFACE_SIDE_PX ||
    height > MAX_SURFACE_SIDE_PX ||
    width * height > MAX_SURFACE_AREA_PX
  ) {
    return `la hoja mediría ${width} × ${height} píxeles, más de lo que se puede dibujar`;
  }
  return null;
}

/**
 * The lines a fixed-text box shows, as the design surface lays them out (white space kept, wrapped at
 * `maxWidth`, words longer than the width broken): line feeds end a line, spaces stay at the end of
 * the line they follow, and a word that does not fit goes to the next line.
 */
export function wrapLines(
  text: string,
  maxWidth: number,
  measure: (s: string) => number,
): string[] {
  const lines: string[] = [];
  for (const paragraph of text.split("\n")) {
    const tokens = paragraph.match(/[ \t]+|[^ \t]+/g) ?? [];
    let line = "";
    for (const token of tokens) {
      if (/^[ \t]/.test(token) || measure(line + token) <= maxWidth) {
        // Spaces never start a new line: they hang at the end of the one they follow.
        line += token;
        continue;
      }
      if (line !== "") {
        lines.push(line);
        line = "";
      }
      if (measure(token) <= maxWidth) {
        line = token;
        continue;
      }
      // A word wider than the box is broken between characters, at least one per line.
      for (const ch of Array.from(token)) {
        if (line !== "" && measure(line + ch) > maxWidth) {
          lines.push(line);
          line = "";
        }
        line += ch;
      }
    }
    lines.push(line);
  }
  return lines;
}

/** A picture's part (source rectangle) and where it lands in a box (destination rectangle). */
export interface FitRects {
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  dx: number;
  dy: number;
  dw: number;
  dh: number;
}

/**
 * How a picture of w × h pixels fills a box of bw × bh at (0, 0): "contain" shows it whole with its
 * proportions, centred; "cover" fills the box with its proportions, centred, cutting what overflows;
 * "fill" stretches it. Any other value is read as "contain", as on screen.
 */
export function fitPicture(fit: unknown, w: number, h: number, bw: number, bh: number): FitRects {
  const whole = { sx: 0, sy: 0, sw: w, sh: h };
  if (fit === "fill" || !(w > 0) || !(h > 0)) return { ...whole, dx: 0, dy: 0, dw: bw, dh: bh };
  if (fit === "cover") {
    const k = Math.max(bw / w, bh / h);
    const sw = bw / k;
    const sh = bh / k;
    return { sx: (w - sw) / 2, sy: (h - sh) / 2, sw, sh, dx: 0, dy: 0, dw: bw, dh: bh };
  }
  const k = Math.min(bw / w, bh / h);
  const dw = w * k;
  const dh = h * k;
  return { ...whole, dx: (bw - dw) / 2, dy: (bh - dh) / 2, dw, dh };
}

/**
 * The baseline of a line whose box is `lineHeight` high with its top at 0, as the web view places it:
 * the font's ascent and descent centred in the line box.
 */
export function baselineInLine(lineHeight: number, ascent: number, descent: number): number {
  return (lineHeight - (ascent + descent)) / 2 + ascent;
}
