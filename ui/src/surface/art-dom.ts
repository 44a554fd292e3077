// The elements that show a label's layout items on the design surface, from the content's corner.
// Lines of text are drawn as lines of the page's own text (each placed so that its baseline lands
// where the layout put it, the layout having measured the page's faces): the web view lays out ten
// thousand of those far faster than the same lines as vector drawings. Everything else (symbols,
// pictures, shapes, turned text) is one vector drawing, made once per set of items and copied for
// each label that shows it.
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

/**
 * Where the next element of a container may go in the flow: elements that follow each other
 * downwards stay in the flow (placed by their margins), which the web view lays out fastest; one
 * that goes back up is placed on its own.
 */
interface Flow {
  /** The container's corner in the layout's coordinates. */
  ox: number;
  oy: number;
  /** How far down the container's flow has gone, from its corner. */
  bottom: number;
}

/** The style text that puts a box at (left, top) of its container, `height` high. */
function placement(flow: Flow, left: number, top: number, height: number): string {
  if (top >= flow.bottom - 1e-3) {
    const margin = `margin:${Math.max(0, top - flow.bottom)}px 0 0 ${left}px;`;
    flow.bottom = Math.max(flow.bottom, top) + height;
    return margin;
  }
  return `position:absolute;left:${left}px;top:${top}px;`;
}

/**
 * One line of text, its line box as high as its size, so that its baseline falls where the layout
 * has it. One style text: each property set on its own is parsed on its own.
 */
function lineElement(item: TextItem, flow: Flow): HTMLElement {
  const { ascent, descent } = canvasMeasure.metrics(item);
  const left = item.x - flow.ox;
  const top = item.y - baselineInLine(item.sizePx, ascent, descent) - flow.oy;
  const line = document.createElement("div");
  line.className = "art-line";
  line.style.cssText =
    placement(flow, left, top, item.sizePx) +
    `font-family:${cssFamily(item.family)};font-size:${item.sizePx}px;` +
    `line-height:${item.sizePx}px;font-weight:${item.bold ? 700 : 400};` +
    `font-style:${item.italic ? "italic" : "normal"};color:${item.color};` +
    (item.scaleX !== undefined && item.scaleX !== 1 ? `transform:scaleX(${item.scaleX});` : "");
  line.textContent = item.text;
  return line;
}

/** A box cut to `clip` (the layout's coordinates) holding the text items inside it. */
function clipElement(
  clip: readonly [number, number, number, number],
  items: readonly LayoutItem[],
  flow: Flow,
): HTMLElement {
  const [x, y, w, h] = clip;
  const cut = document.createElement("div");
  cut.className = "art-clip";
  cut.style.cssText = placement(flow, x - flow.ox, y - flow.oy, h) + `width:${w}px;height:${h}px;`;
  appendText(cut, items, { ox: x, oy: y, bottom: 0 });
  return cut;
}

function appendText(parent: HTMLElement, items: readonly LayoutItem[], flow: Flow): void {
  for (const item of items) {
    if (item.kind === "text") {
      if (item.text !== "") parent.appendChild(lineElement(item, flow));
    } else if (item.kind === "group") {
      if (item.clip) parent.appendChild(clipElement(item.clip, item.items, flow));
      else appendText(parent, item.items, flow);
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
  // A number or a line of text is its one line; a fixed text its box with the lines in it.
  const only = items.length === 1 ? items[0] : null;
  const flow: Flow = { ox: 0, oy: 0, bottom: 0 };
  let art: HTMLElement;
  if (only?.kind === "text") {
    art = lineElement(only, flow);
  } else if (only?.kind === "group" && only.clip) {
    art = clipElement(only.clip, only.items, flow);
  } else {
    art = document.createElement("div");
    appendText(art, items, flow);
  }
  art.classList.add(ART_CLASS);
  return art;
}
