// A text of many lines (an imported column of 100,000 values) in the properties panel: its count and
// an editable window of lines, so that the panel never lays out every line.
import { lineWindow, spliceLineWindow, BIG_TEXT_LINES, WINDOW_LINES } from "./big-text-rules.ts";

export { BIG_TEXT_LINES };

/** Whether `text` is shown through a window of lines rather than whole. */
export function isBigText(text: string): boolean {
  // Counting stops as soon as the limit is passed: a short text costs next to nothing.
  let lines = 1;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) {
    if (++lines > BIG_TEXT_LINES) return true;
  }
  return false;
}

export interface BigTextEditor {
  /** The editor: the count, the moves between windows and the text area. */
  root: HTMLElement;
  /** The text area that shows the window (and takes the field's id). */
  area: HTMLTextAreaElement;
  /** Shows a new whole text, keeping the window where it is when it still exists. */
  show(text: string): void;
}

/**
 * Builds the editor of `text`. Editing the window and leaving it commits the whole text with the
 * window's lines replaced, through `commit`.
 */
export function bigTextEditor(
  text: string,
  rows: number,
  commit: (whole: string) => void,
): BigTextEditor {
  let whole = text;
  let first = 0;
  let shownWindow = "";

  const root = document.createElement("div");
  root.className = "prop-bigtext";
  const count = document.createElement("div");
  count.className = "prop-note prop-bigtext-count";
  const previous = document.createElement("button");
  previous.type = "button";
  previous.className = "btn prop-btn";
  previous.textContent = "◀ Anteriores";
  const next = document.createElement("button");
  next.type = "button";
  next.className = "btn prop-btn";
  next.textContent = "Siguientes ▶";
  const moves = document.createElement("div");
  moves.className = "prop-row prop-row-split";
  moves.append(previous, next);
  const area = document.createElement("textarea");
  area.rows = rows;
  root.append(count, moves, area);

  const draw = () => {
    const view = lineWindow(whole, first, WINDOW_LINES);
    first = view.first;
    shownWindow = view.text;
    area.value = view.text;
    const n = (x: number) => x.toLocaleString("es-AR");
    count.textContent =
      `${n(view.total)} líneas; se muestran de la ${n(view.first + 1)} ` +
      `a la ${n(view.first + view.count)}`;
    previous.disabled = view.first === 0;
    next.disabled = view.first + view.count >= view.total;
  };
  const commitWindow = () => {
    if (area.value === shownWindow) return;
    whole = spliceLineWindow(whole, first, WINDOW_LINES, area.value);
    shownWindow = area.value;
    commit(whole);
  };
  area.addEventListener("change", commitWindow);
  previous.addEventListener("click", () => {
    commitWindow();
    first = Math.max(0, first - WINDOW_LINES);
    draw();
  });
  next.addEventListener("click", () => {
    commitWindow();
    first += WINDOW_LINES;
    draw();
  });
  draw();
  return {
    root,
    area,
    show(text: string) {
      whole = text;
      draw();
    },
  };
}
