// Windows of lines over a long text, without any view: which lines a window shows and how an edited
// window goes back into the whole text.

/** Texts of more lines than this are edited through a window of lines. */
export const BIG_TEXT_LINES = 2000;
/** Lines a window shows. */
export const WINDOW_LINES = 500;

/** Offset in `text` where line `line` (0-based) begins; the text's length past the last line. */
function lineStart(text: string, line: number): number {
  let at = 0;
  for (let i = 0; i < line; i++) {
    const nl = text.indexOf("\n", at);
    if (nl === -1) return text.length;
    at = nl + 1;
  }
  return at;
}

function countLines(text: string): number {
  let lines = 1;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) lines++;
  return lines;
}

export interface LineWindow {
  /** First line shown (0-based), held within the text. */
  first: number;
  /** Lines shown. */
  count: number;
  /** Lines of the whole text. */
  total: number;
  /** The lines shown, joined by line feeds. */
  text: string;
}

/** The window of up to `size` lines from line `first`; a start past the end shows the last window. */
export function lineWindow(text: string, first: number, size: number): LineWindow {
  const total = countLines(text);
  const start = Math.max(0, Math.min(first, Math.max(0, total - size)));
  const from = lineStart(text, start);
  // The window ends before the line feed that follows its last line, or with the text.
  const end = start + size >= total ? text.length : lineStart(text, start + size) - 1;
  return { first: start, count: Math.min(size, total - start), total, text: text.slice(from, end) };
}

/** The whole text with the `size` lines from `first` replaced by `edited` (any number of lines). */
export function spliceLineWindow(
  text: string,
  first: number,
  size: number,
  edited: string,
): string {
  const view = lineWindow(text, first, size);
  const from = lineStart(text, view.first);
  return text.slice(0, from) + edited + text.slice(from + view.text.length);
}
