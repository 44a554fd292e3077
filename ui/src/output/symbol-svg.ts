// A symbol's items as SVG markup: the vector form the design surface shows and print places.
import type { LayoutItem } from "./layout-items.ts";
import type { SymbolLayout } from "./symbol-layout.ts";

const SVG_NS = "http://www.w3.org/2000/svg";

function escapeXml(text: string): string {
  return text.replace(/[&<>"']/g, (ch) => `&#${ch.charCodeAt(0)};`);
}

/** A number written short: layouts carry fractions of module widths. */
function n(value: number): string {
  return String(Math.round(value * 1000) / 1000);
}

function itemMarkup(item: LayoutItem, ox: number, oy: number): string {
  switch (item.kind) {
    case "rects": {
      // One path for all the rectangles of a colour: a page of a thousand barcodes holds a
      // thousand elements instead of tens of thousands, which the web view lays out and paints
      // many times faster. Every rectangle is drawn the same way round, so where two overlap
      // they stay filled.
      let d = "";
      for (let i = 0; i + 3 < item.rects.length; i += 4) {
        const [x, y, w, h] = item.rects.slice(i, i + 4);
        d += `M${n(x - ox)} ${n(y - oy)}h${n(w)}v${n(h)}h${n(-w)}z`;
      }
      if (d === "") return "";
      // Crisp edges keep the bars solid at any zoom, as the sheets' own painters do.
      const crisp = item.snap ? ' shape-rendering="crispEdges"' : "";
      return `<path fill="${escapeXml(item.color)}"${crisp} d="${d}"/>`;
    }
    case "text":
      return (
        `<text x="${n(item.x - ox)}" y="${n(item.y - oy)}" font-family="${escapeXml(item.family)}"` +
        ` font-size="${n(item.sizePx)}"${item.bold ? ' font-weight="bold"' : ""}` +
        `${item.italic ? ' font-style="italic"' : ""} fill="${escapeXml(item.color)}"` +
        ` xml:space="preserve">${escapeXml(item.text)}</text>`
      );
    default:
      return ""; // symbols are made of rectangles and text alone
  }
}

/** SVG markup of a symbol laid out with its corner at (x, y), at its own size in page px. */
export function symbolSvgMarkup(symbol: SymbolLayout, x: number, y: number): string {
  const w = n(symbol.width);
  const h = n(symbol.height);
  return (
    `<svg xmlns="${SVG_NS}" version="1.1" width="${w}px" height="${h}px" viewBox="0 0 ${w} ${h}">` +
    symbol.items.map((item) => itemMarkup(item, x, y)).join("") +
    "</svg>"
  );
}
