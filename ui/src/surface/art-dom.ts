// The elements that show a label's layout items on the design surface. Lines of text are drawn
// as lines of the page's own text (each placed so that its baseline lands where the layout put it,
// the layout having measured the page's faces): the web view lays out ten thousand of those far
// faster than the same lines as vector drawings. Everything else (symbols, pictures, shapes, turned
// text) is one vector drawing, made once per set of items and copied for each label that shows it.
import type { LayoutItem, TextItem } from "../output/layout-items.ts";
import { layoutSvgMarkup } from "../output/layout-svg.ts";
import { baselineInLine } from "../output/raster-rules.ts";
import { canvasMeasure } from "../output/text-measure.ts";

/** The pictures a drawing shows: their size, and where they are shown from. */
export type ArtPictures = (id: string) => { href: string; width: number; height: number } | null;

/** The class of the element that holds a label's drawing. */
export const ART_CLASS = "label-art";

/** A face as one quoted CSS family, so that names with spaces or digits are taken whole. */
export function cssFamily(family: string): string {
  return `"${family.replace(/["\\]/g, "")}"`;
}

/** Whether the items are lines of text alone, at most cut to a box: what page text can show. */
function textOnly(items: readonly LayoutItem[]): boolean {
  return items.every(
    (item) =>
      item.kind === "text" || (item.kind === "group" && !item.transform && textOnly(item.items)),
  );
}

/** One line of text, its line box as high as its size, so its baseline falls where the layout has it. */
function lineElement(item: TextItem): HTMLElement {
  const { ascent, descent } = canvasMeasure.metrics(item);
  const line = document.createElement("div");
  line.className = "art-line";
  const style = line.style;
  style.left = `${item.x}px`;
  style.top = `${item.y - baselineInLine(item.sizePx, ascent, descent)}px`;
  style.fontFamily = cssFamily(item.family);
  style.fontSize = `${item.sizePx}px`;
  style.lineHeight = `${item.sizePx}px`;
  style.fontWeight = item.bold ? "700" : "400";
  style.fontStyle = item.italic ? "italic" : "normal";
  style.color = item.color;
  if (item.scaleX !== undefined && item.scaleX !== 1) style.transform = `scaleX(${item.scaleX})`;
  line.textContent = item.text;
  return line;
}

function appendText(parent: HTMLElement, items: readonly LayoutItem[]): void {
  for (const item of items) {
    if (item.kind === "text") {
      if (item.text !== "") parent.appendChild(lineElement(item));
    } else if (item.kind === "group") {
      if (!item.clip) {
        appendText(parent, item.items);
        continue;
      }
      const [x, y, w, h] = item.clip;
      const cut = document.createElement("div");
      cut.className = "art-clip";
      Object.assign(cut.style, {
        left: `${x}px`,
        top: `${y}px`,
        width: `${w}px`,
        height: `${h}px`,
      });
      // The lines inside keep the layout's coordinates.
      const inner = document.createElement("div");
      inner.className = "art-clip-inner";
      Object.assign(inner.style, { left: `${-x}px`, top: `${-y}px` });
      appendText(inner, item.items);
      cut.appendChild(inner);
      parent.appendChild(cut);
    }
  }
}

/** Vector drawings by the items they show: symbols' items are shared by every label showing them. */
const drawings = new WeakMap<readonly LayoutItem[], Element>();
const markupParser = document.createElement("template");

function vectorElement(
  items: readonly LayoutItem[],
  width: number,
  height: number,
  pictures: ArtPictures,
): Element {
  let known = drawings.get(items);
  if (
    !known ||
    known.getAttribute("width") !== `${width}px` ||
    known.getAttribute("height") !== `${height}px`
  ) {
    markupParser.innerHTML = layoutSvgMarkup(items, { x: 0, y: 0, width, height }, pictures);
    known = markupParser.content.firstElementChild as Element;
    markupParser.content.replaceChildren();
    drawings.set(items, known);
  }
  const copy = known.cloneNode(true) as Element;
  copy.setAttribute("class", ART_CLASS);
  // Pictures are linked to their address here, never written into the markup: an address may be
  // a data URL of many megabytes.
  for (const image of copy.querySelectorAll("image[data-picture]")) {
    const picture = pictures(image.getAttribute("data-picture") ?? "");
    if (picture) image.setAttribute("href", picture.href);
  }
  return copy;
}

/**
 * The element showing `items` (page px from the label's corner) in a frame of `width` × `height`;
 * whatever reaches past the frame still shows, as ink past a label's frame does on the page.
 */
export function artElement(
  items: readonly LayoutItem[],
  width: number,
  height: number,
  pictures: ArtPictures,
): Element {
  if (!textOnly(items)) return vectorElement(items, width, height, pictures);
  const holder = document.createElement("div");
  holder.className = `${ART_CLASS} art-text`;
  appendText(holder, items);
  return holder;
}
