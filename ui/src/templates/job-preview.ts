// The picture on a numbered job's gallery card: the sheet with every ticket of its grid and what each
// one prints, drawn as an SVG document from the job's own record (numbers from the one value rule).
import {
  labelValueInSlot,
  repeatsLabel,
  slotOffsetPx,
  ticketBoxesPx,
} from "../repeat/sheet-repeat.ts";
import { boxHeightCm, boxWidthCm } from "../document/label.ts";
import type { ProjectRecord } from "../document/record.ts";
import { MM_TO_PX } from "../document/units.ts";

const PX_PER_CM = MM_TO_PX * 10;

function escapeXml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
}

const n = (v: number) => Math.round(v * 10) / 10;

/** SVG text of the first sheet of a repeated job, in page px. */
export function jobPreviewSvg(record: ProjectRecord): string {
  const r = record.repeat;
  const parts: string[] = [
    `<rect width="${record.canvasW}" height="${record.canvasH}" fill="#fff"/>`,
  ];
  if (r) {
    ticketBoxesPx(r).forEach(([x, y, w, h], slot) => {
      parts.push(
        `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}" fill="none" stroke="#cbd5e1" stroke-width="1"/>`,
      );
      const { dx, dy } = slotOffsetPx(r, slot);
      for (const lb of record.labels) {
        if (!repeatsLabel(r, lb)) continue;
        const lx = n(Number(lb.x) + dx);
        const ly = n(Number(lb.y) + dy);
        const size = Number(lb.fontSize) || 20;
        const weight = lb.fontBold ? "bold" : "normal";
        const font = `font-family="Arial, sans-serif" font-size="${size}" font-weight="${weight}"`;
        if (lb.type === "num") {
          const value = escapeXml(labelValueInSlot(lb, r, 0, slot));
          parts.push(`<text x="${lx}" y="${n(ly + size)}" ${font} fill="#111">${value}</text>`);
        } else if (lb.type === "statictext") {
          const first = escapeXml(String(lb.staticText ?? "").split("\n")[0]);
          parts.push(`<text x="${lx}" y="${n(ly + size)}" ${font} fill="#374151">${first}</text>`);
        } else if (lb.type === "qr") {
          const side = Number(lb.qrSize) || 80;
          parts.push(`<rect x="${lx}" y="${ly}" width="${side}" height="${side}" fill="#111"/>`);
        } else if (lb.type === "barcode") {
          for (let k = 0; k < 24; k++) {
            const bar = k % 3 === 0 ? 3 : 1.5;
            parts.push(
              `<rect x="${n(lx + k * 5)}" y="${ly}" width="${bar}" height="${Number(lb.bcHeight) || 40}" fill="#111"/>`,
            );
          }
        } else if (lb.type === "line" || lb.type === "rect") {
          const w = boxWidthCm(lb) * PX_PER_CM;
          const h = lb.type === "rect" ? boxHeightCm(lb) * PX_PER_CM : 0;
          const turn = lb.type === "line" && Number(lb.rotation) === 90;
          parts.push(
            lb.type === "line"
              ? `<line x1="${lx}" y1="${ly}" x2="${turn ? lx : n(lx + w)}" y2="${turn ? n(ly + w) : ly}" stroke="#9ca3af" stroke-width="1.5"/>`
              : `<rect x="${lx}" y="${ly}" width="${n(w)}" height="${n(h)}" fill="none" stroke="#6b7280" stroke-width="1.5"/>`,
          );
        }
      }
    });
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${record.canvasW} ${record.canvasH}">` +
    parts.join("") +
    "</svg>"
  );
}
