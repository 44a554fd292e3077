// The label record: its fields, the defaults of each type, names, ids and the placement of new labels.

/** The kinds of label the designer creates; lines and rectangles are shapes with no content. */
export type LabelType =
  "num" | "text" | "statictext" | "barcode" | "qr" | "image" | "line" | "rect";

export const LABEL_TYPES: readonly LabelType[] = [
  "num",
  "text",
  "statictext",
  "barcode",
  "qr",
  "image",
  "line",
  "rect",
];

/**
 * One element placed on the page. Labels made by the designer carry every field; records read from a
 * project file are taken as they are, so readers apply the fall-backs noted per field (see
 * `boxWidthCm`/`boxHeightCm` and the content rules). Unknown extra fields travel with the label.
 */
export interface Label {
  /** Unique within the document, ≥ 1; the element id is "lbl-" + id. */
  id: number;
  /** One of the eight types (any other text is its own type name); never changes. */
  type: LabelType | string;
  /** Shown in the label list, the status bar and messages. Default: type name + " " + id. */
  name: string;
  /** Left edge in page px (may be fractional); also the rotation pivot. */
  x: number;
  /** Top edge in page px (may be fractional). */
  y: number;
  /** Series value on sheet index 0. Default 1. */
  from: number;
  /** Last value of the series (proposals only; never limits). Default 100. */
  to: number;
  /** Series step per sheet, may be negative or fractional. Default 1. */
  increment: number;
  /** Least number of digits of the number text. Default 3; read as 1 when 0 or missing. */
  digits: number;
  /** Fill character up to `digits`. Default "0"; "0" when missing. */
  padChar: string;
  /** Text before the padded number. Default "". */
  prefix: string;
  /** Text after the padded number. Default "". */
  suffix: string;
  /** Text face. Default "Arial". */
  fontFamily: string;
  /** Text size in page px. Default 20. */
  fontSize: number;
  /** Bold weight. Default true; read as false when missing. */
  fontBold: boolean;
  /** Italic style. Default false. */
  fontItalic: boolean;
  /** Text colour "#rrggbb". Default "#000000"; read as "#000" when missing. */
  color: string;
  /** Text alignment. Default "left". */
  align: "left" | "center" | "right";
  /** Degrees, positive clockwise, about the top-left corner. Default 0. */
  rotation: number;
  /** Value lines (text), data template (qr, default "Nro {N}") or barcode template. Default "". */
  varData: string;
  /** The fixed text of a statictext label. Default "Texto fijo" for statictext, "" otherwise. */
  staticText: string;
  /** Box width in cm. Default 5 (statictext), 4 (image), 0 otherwise; read as 5/4 when 0. */
  boxW: number;
  /** Box height in cm. Default 2 (statictext), 3 (image), 0 otherwise; 0 = follows the text. */
  boxH: number;
  /** Picture of an image label as a data URL. Default "" (no picture). */
  imgSrc: string;
  /** How the picture fills its box. Default "contain". */
  imgFit: "contain" | "cover" | "fill";
  /** Mirror the picture left-right. Default false. */
  imgFlipH: boolean;
  /** Mirror the picture top-bottom. Default false. */
  imgFlipV: boolean;
  /** Barcode symbology. Default "CODE128". */
  bcType: string;
  /** Bar height in page px. Default 40. */
  bcHeight: number;
  /** Width of the narrowest bar in page px. Default 2. */
  bcWidth: number;
  /** Human-readable text under the bars; only an explicit false hides it. Default true. */
  bcShowText: boolean;
  /** Side of the QR symbol in page px. Default 80. */
  qrSize: number;
  /** Barcode content mode "serie" | "template" | "static"; absent on new labels, read as "serie". */
  bcMode?: string;
  /** Fixed code of a barcode in "static" mode; absent on new labels, read as "0". */
  bcStatic?: string;
  /** Stroke width in mm of a line or a rectangle's frame; only shapes carry it. */
  strokeMm?: number;
  /** Whether a rectangle is filled, and its fill colour; only rectangles carry them. */
  filled?: boolean;
  fill?: string;
  /** Fields of stored records this design does not know; kept unchanged. */
  [extra: string]: unknown;
}

const TYPE_NAMES: Record<string, string> = {
  num: "Número",
  text: "Texto",
  statictext: "Texto Fijo",
  barcode: "C. Barras",
  qr: "QR",
  image: "Imagen",
  line: "Línea",
  rect: "Rectángulo",
};

/** The name of a label type as shown to the user; an unknown type is its own name. */
export function typeLabel(type: string): string {
  return Object.prototype.hasOwnProperty.call(TYPE_NAMES, type) ? TYPE_NAMES[type] : type;
}

/** The name a new label gets: "Número 1", "Texto Fijo 7". */
export function defaultLabelName(type: string, id: number): string {
  return typeLabel(type) + " " + id;
}

/** Where a new label lands, spread so that consecutive labels do not cover each other. */
export function placeNewLabel(id: number): { x: number; y: number } {
  return { x: 40 + ((id * 15) % 300), y: 40 + ((id * 14) % 200) };
}

/** Page px within which a new label counts as landing on a label already there. */
const SAME_SPOT_PX = 10;
/** How far a new label moves on, right and down, from a spot that is taken. */
const NEXT_SPOT_PX = 20;

/**
 * Where a new label lands among `labels`: its spot, moved on 20 px right and down for as long as a
 * label's top-left corner lies within 10 px of it, so that it never hides one that is there.
 */
export function clearSpot(
  spot: { x: number; y: number },
  labels: readonly { x?: unknown; y?: unknown }[],
): { x: number; y: number } {
  let { x, y } = spot;
  const taken = (px: number, py: number) =>
    labels.some(
      (lb) =>
        Math.abs(Number(lb.x) - px) < SAME_SPOT_PX && Math.abs(Number(lb.y) - py) < SAME_SPOT_PX,
    );
  // Each step leaves at least one label behind, so the walk ends.
  for (let step = 0; step <= labels.length && taken(x, y); step++) {
    x += NEXT_SPOT_PX;
    y += NEXT_SPOT_PX;
  }
  return { x, y };
}

/** A new label of `type` with every field at its default for that type. */
export function createLabel(type: string, id: number): Label {
  const { x, y } = placeNewLabel(id);
  return {
    id,
    type,
    name: defaultLabelName(type, id),
    x,
    y,
    from: 1,
    to: 100,
    increment: 1,
    digits: 3,
    padChar: "0",
    prefix: "",
    suffix: "",
    fontFamily: "Arial",
    fontSize: 20,
    fontBold: true,
    fontItalic: false,
    color: "#000000",
    align: "left",
    rotation: 0,
    varData: type === "qr" ? "Nro {N}" : "",
    staticText: type === "statictext" ? "Texto fijo" : "",
    boxW: type === "statictext" ? 5 : type === "image" ? 4 : 0,
    boxH: type === "statictext" ? 2 : type === "image" ? 3 : 0,
    imgSrc: "",
    imgFit: "contain",
    imgFlipH: false,
    imgFlipV: false,
    bcType: "CODE128",
    bcHeight: 40,
    bcWidth: 2,
    bcShowText: true,
    qrSize: 80,
    // Shapes alone carry their stroke and fill, so records of the other types stay as they were.
    ...shapeFields(type),
  };
}

/** The fields only lines and rectangles have: stroke width in mm, and the rectangle's fill. */
function shapeFields(type: string): Partial<Label> {
  if (type === "line") return { boxW: 5, strokeMm: 0.5 };
  if (type === "rect") return { boxW: 5, boxH: 3, strokeMm: 0.3, filled: false, fill: "#ffffff" };
  return {};
}

/** Box width in cm as every reader takes it: a missing or zero width falls back by type. */
export function boxWidthCm(lb: Pick<Label, "type" | "boxW">): number {
  return Number(lb.boxW) || (lb.type === "image" ? 4 : 5);
}

/** Box height in cm as every reader takes it; 0 for statictext means the height follows the text. */
export function boxHeightCm(lb: Pick<Label, "type" | "boxH">): number {
  return Number(lb.boxH) || (lb.type === "image" ? 3 : 0);
}

/** The largest id among `labels` (0 when none carries a numeric id): where numbering continues. */
export function largestLabelId(labels: readonly { id?: unknown }[]): number {
  let max = 0;
  for (const lb of labels) {
    const id = Number(lb?.id);
    if (Number.isFinite(id) && id > max) max = id;
  }
  return max;
}
