// Labels on the system clipboard as text: what is written on copy and what a paste accepts, free of
// any view, so another window of the program (another project) can paste what this one copied.
import type { Label } from "../document/label.ts";

/** The mark that tells our text apart from any other text on the clipboard. */
export const CLIPBOARD_KIND = "velumo-labels";
export const CLIPBOARD_VERSION = 1;

/** Most labels one paste takes, as a design may hold at most this many. */
export const MAX_PASTED_LABELS = 20_000;

/** Page px between a pasted copy and the place it was copied from, per paste of the same text. */
export const PASTE_OFFSET_PX = 20;

/** The clipboard text of `labels` (every field, stored extras included). */
export function clipboardText(labels: readonly Label[]): string {
  return JSON.stringify({ kind: CLIPBOARD_KIND, v: CLIPBOARD_VERSION, labels });
}

/**
 * The labels a clipboard text holds, as fresh objects; null when the text is not labels copied by
 * this program (any other text is left to whatever else takes it).
 */
export function labelsFromClipboard(text: string): Label[] | null {
  if (!text.trimStart().startsWith("{")) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== "object") return null;
  const r = parsed as { kind?: unknown; v?: unknown; labels?: unknown };
  if (r.kind !== CLIPBOARD_KIND || typeof r.v !== "number" || r.v > CLIPBOARD_VERSION) return null;
  if (!Array.isArray(r.labels) || r.labels.length > MAX_PASTED_LABELS) return null;
  const labels = r.labels.filter(
    (lb): lb is Label =>
      lb !== null && typeof lb === "object" && !Array.isArray(lb) && typeof lb.type === "string",
  );
  return labels.length === r.labels.length ? labels : null;
}
