// Whether a run's barcodes and QR codes can be read at its resolution. A module (the narrowest bar or
// space, a QR square) narrower than two of the output's pixels comes out one pixel wide in one place
// and two in the next, and scanners no longer read the symbol: the export dialog says so first.
import type { Label } from "../document/label.ts";
import { qrTextOnSheet } from "../content/values.ts";
import {
  repeatsLabel,
  ticketIndex,
  copiesPerSheet,
  type SheetRepeat,
} from "../repeat/sheet-repeat.ts";
import { encodeQrModules } from "./qr-modules.ts";
import { QR_MARGIN_MODULES } from "./symbol-layout.ts";
import { barcodeOptions, qrSizePx } from "./symbols-options.ts";

/** The narrowest module, in output pixels, that still reads. */
export const MIN_MODULE_DEVICE_PX = 2;
/** The resolution a vector PDF is judged at: the lowest a print shop prints at. */
export const VECTOR_JUDGED_DPI = 300;
/** How many labels the warning names before it counts the rest. */
const NAMED_LABELS = 3;

/**
 * The width of a symbol label's module on sheet index `valueIndex`, in page px; null for a label
 * that is no symbol, or a QR text that cannot be encoded (the label is left out of the sheet).
 */
export function moduleWidthPx(lb: Label, valueIndex: number): number | null {
  if (lb.type === "barcode") return Number(barcodeOptions(lb).width);
  if (lb.type !== "qr") return null;
  // A longer text needs a larger symbol, so the same square holds smaller modules.
  const modules = qrModuleCount(qrTextOnSheet(lb, valueIndex));
  return modules === null ? null : qrSizePx(lb) / (modules + 2 * QR_MARGIN_MODULES);
}

/** Symbol sizes by text: the dialog judges again at every keystroke, the texts mostly the same. */
const qrSizes = new Map<string, number | null>();
const QR_SIZES_KEPT = 256;

function qrModuleCount(text: string): number | null {
  let size = qrSizes.get(text);
  if (size === undefined) {
    size = encodeQrModules(text)?.size ?? null;
    if (qrSizes.size >= QR_SIZES_KEPT) qrSizes.clear();
    qrSizes.set(text, size);
  }
  return size;
}

/** A symbol label that will not read, and its module in output pixels. */
export interface NarrowSymbol {
  name: string;
  kind: "barcode" | "qr";
  modulePx: number;
}

/**
 * The symbol labels of sheets `firstSheet` to `lastSheet` (numbers from 1) whose modules come out
 * narrower than `MIN_MODULE_DEVICE_PX` at `scale` output px per page px. A QR code's module shrinks
 * as its text grows, and texts grow with the series, so the first and the last values are judged.
 */
export function narrowSymbols(
  labels: readonly Label[],
  firstSheet: number,
  lastSheet: number,
  repeat: SheetRepeat | null | undefined,
  scale: number,
): NarrowSymbol[] {
  const out: NarrowSymbol[] = [];
  for (const lb of labels) {
    if (lb.type !== "barcode" && lb.type !== "qr") continue;
    const valueIndexes =
      repeat && repeatsLabel(repeat, lb)
        ? [
            ticketIndex(repeat, firstSheet - 1, 0),
            ticketIndex(repeat, lastSheet - 1, copiesPerSheet(repeat) - 1),
          ]
        : [firstSheet - 1, lastSheet - 1];
    let narrowest = Infinity;
    for (const index of new Set(valueIndexes)) {
      const module = moduleWidthPx(lb, index);
      if (module !== null) narrowest = Math.min(narrowest, module * scale);
    }
    if (narrowest < MIN_MODULE_DEVICE_PX) {
      out.push({ name: String(lb.name), kind: lb.type, modulePx: narrowest });
    }
  }
  return out;
}

/** "1,5": a width in pixels to one decimal, rounded down, so a module under 2 never reads "2". */
function pixelsText(px: number): string {
  return String(Math.floor(px * 10) / 10).replace(".", ",");
}

/**
 * The dialog's warning about `narrow` at `dpi` ("" when there is nothing to say). A vector PDF has no
 * resolution of its own: it is judged as printed at `VECTOR_JUDGED_DPI`.
 */
export function narrowSymbolsText(
  narrow: readonly NarrowSymbol[],
  dpi: number,
  vector: boolean,
): string {
  if (narrow.length === 0) return "";
  const names = narrow
    .slice(0, NAMED_LABELS)
    .map(
      (s) =>
        `«${s.name}» (${s.kind === "qr" ? "cuadros" : "barras"} de ${pixelsText(s.modulePx)} píxeles)`,
    );
  const more = narrow.length - NAMED_LABELS;
  const list =
    more > 0
      ? `${names.join(", ")} y ${more === 1 ? "1 código más" : `${more} códigos más`}`
      : names.length > 1
        ? `${names.slice(0, -1).join(", ")} y ${names[names.length - 1]}`
        : names[0];
  const one = narrow.length === 1;
  const unreadable = one ? "no se va a poder leer" : "no se van a poder leer";
  const where = vector ? `Impreso a ${dpi} DPI` : `A ${dpi} DPI`;
  const fix = vector
    ? `Hacen falta ${MIN_MODULE_DEVICE_PX} píxeles como mínimo: agrandá ${one ? "el código" : "los códigos"}.`
    : `Hacen falta ${MIN_MODULE_DEVICE_PX} píxeles como mínimo: subí la resolución o agrandá ${one ? "el código" : "los códigos"}.`;
  return `${where}, ${unreadable}: ${list}. ${fix}`;
}
