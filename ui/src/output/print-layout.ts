// How each label is laid out on a printed page: the markup of one label for one sheet.
import type { Label } from "../document/label.ts";
import { boxHeightCm, boxWidthCm } from "../document/label.ts";
import { labelValueOnSheet, readNumber } from "../content/values.ts";
import { getBarcodeSVG, getQRDataURL, qrSizePx } from "./symbols.ts";
import { PictureSources, cssPx, embeddedPicture, escapeAttr, escapeText } from "./print-rules.ts";

/** The markup of one label on the page of a sheet index ("" when the label shows nothing there). */
export type LabelPrinter = (sheetIndex: number) => string | Promise<string>;

/**
 * Inline style text, read back through the browser's own CSS parser: a value from the design that is
 * not a valid value of its property is dropped, so it can never add properties of its own.
 */
function styleText(set: (style: CSSStyleDeclaration) => void): string {
  const probe = document.createElement("div");
  set(probe.style);
  return escapeAttr(probe.style.cssText);
}

/** The top-left corner at (x, y), turned clockwise about that corner. */
function place(style: CSSStyleDeclaration, lb: Label): void {
  style.left = cssPx(readNumber(lb.x, 0));
  style.top = cssPx(readNumber(lb.y, 0));
  const rotation = readNumber(lb.rotation, 0);
  if (rotation) style.transform = `rotate(${rotation}deg)`;
}

/** A face name as one quoted family, as the design surface takes it. */
function cssFamily(name: unknown): string {
  return `"${String(name || "Arial").replace(/["\\]/g, "")}"`;
}

/** The text look of num, text and statictext labels: line height equal to the font size. */
function textLook(style: CSSStyleDeclaration, lb: Label): void {
  const size = readNumber(lb.fontSize, 20) || 20;
  style.fontFamily = cssFamily(lb.fontFamily);
  style.fontSize = cssPx(size);
  style.lineHeight = cssPx(size);
  style.color = String(lb.color || "#000");
  style.fontWeight = lb.fontBold ? "700" : "400";
  style.fontStyle = lb.fontItalic ? "italic" : "normal";
}

/**
 * Prepares a label for a run: everything that is the same on every sheet is worked out once, so that
 * each page only adds what changes. Returns null for a label that prints nothing on any sheet.
 * `pxPerCm` converts the boxes of fixed-text and image labels; `pictures` gives pictures their addresses.
 */
export function prepareLabel(
  lb: Label,
  pxPerCm: number,
  pictures: PictureSources,
): LabelPrinter | null {
  switch (lb.type) {
    case "num":
    case "text": {
      const open = `<div class="line" style="${styleText((s) => (place(s, lb), textLook(s, lb)))}">`;
      return (sheetIndex) => {
        const text = labelValueOnSheet(lb, sheetIndex);
        return text ? open + escapeText(text) + "</div>" : "";
      };
    }
    case "statictext": {
      const text = labelValueOnSheet(lb, 0);
      if (!text) return null;
      const style = styleText((s) => {
        place(s, lb);
        textLook(s, lb);
        s.textAlign = String(lb.align || "left");
        s.width = cssPx(boxWidthCm(lb) * pxPerCm);
        const heightCm = boxHeightCm(lb);
        if (heightCm > 0) s.height = cssPx(heightCm * pxPerCm);
      });
      const markup = `<div class="box" style="${style}">${escapeText(text)}</div>`;
      return () => markup;
    }
    case "image": {
      const picture = embeddedPicture(labelValueOnSheet(lb, 0));
      if (!picture) return null;
      const frame = styleText((s) => {
        place(s, lb);
        s.width = cssPx(boxWidthCm(lb) * pxPerCm);
        s.height = cssPx(boxHeightCm(lb) * pxPerCm);
      });
      const fit = styleText((s) => {
        s.objectFit = lb.imgFit === "cover" || lb.imgFit === "fill" ? lb.imgFit : "contain";
        // Mirrored about the box's centre: the picture fills the box, so its centre is the box's.
        if (lb.imgFlipH || lb.imgFlipV) {
          s.transform = `scale(${lb.imgFlipH ? -1 : 1}, ${lb.imgFlipV ? -1 : 1})`;
        }
      });
      const markup =
        `<div class="frame" style="${frame}">` +
        `<img class="fit" src="${escapeAttr(pictures.src(picture))}" alt="" style="${fit}"></div>`;
      return () => markup;
    }
    case "barcode": {
      // At the symbol's own size: the drawing carries the renderer's width and height. The markup
      // comes from the serializer, which escapes the label's text.
      const open = `<div class="sym" style="${styleText((s) => place(s, lb))}">`;
      return (sheetIndex) => {
        const svg = getBarcodeSVG(labelValueOnSheet(lb, sheetIndex), lb);
        return svg ? open + svg + "</div>" : "";
      };
    }
    case "qr": {
      const side = qrSizePx(lb);
      const style = styleText((s) => {
        place(s, lb);
        s.width = cssPx(side);
        s.height = cssPx(side);
      });
      return async (sheetIndex) => {
        const url = await getQRDataURL(labelValueOnSheet(lb, sheetIndex), side);
        return url
          ? `<img class="sym" src="${escapeAttr(pictures.src(url))}" alt="" style="${style}">`
          : "";
      };
    }
    default:
      // A type this design does not know has nothing to print.
      return null;
  }
}
