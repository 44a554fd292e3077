// Ready-made numbered jobs of the template gallery: whole designs with their repeat across the sheet,
// their numbers and codes, and fixed texts meant to be written over. Pure: each job is a project
// record, read by the gallery like any other record.
import {
  REPEAT_PRESETS,
  repeatFromPreset,
  type RepeatPreset,
  type SheetRepeat,
} from "../repeat/sheet-repeat.ts";
import { createLabel, type Label } from "../document/label.ts";
import { buildProjectRecord, type ProjectRecord } from "../document/record.ts";
import { MM_TO_PX, mmToPx } from "../document/units.ts";

export interface NumberedJob {
  /** Key of the job in the gallery. */
  id: string;
  /** Shown on the card; also the name of the project it starts. */
  name: string;
  /** Second line of the card. */
  subtitle: string;
  /** The label the design opens with selected: the number whose "Hasta" sets the run. */
  selectedLabelId: number;
  /** The design, as a record of a project without a file. */
  record(): ProjectRecord;
}

/** Every field of a label of `type`, with `fields` over its defaults; x and y given in mm. */
function label(
  type: string,
  id: number,
  name: string,
  xMm: number,
  yMm: number,
  fields: Partial<Label> = {},
): Label {
  return {
    ...createLabel(type, id),
    name,
    x: round2(xMm * MM_TO_PX),
    y: round2(yMm * MM_TO_PX),
    ...fields,
  };
}

function round2(n: number): number {
  return Math.round(n * 100) / 100;
}

/** A fixed text in a box `widthCm` wide whose height follows the text. */
function text(
  id: number,
  name: string,
  xMm: number,
  yMm: number,
  widthCm: number,
  staticText: string,
  fontSize: number,
  fontBold = false,
): Label {
  return label("statictext", id, name, xMm, yMm, {
    staticText,
    boxW: widthCm,
    boxH: 0,
    fontSize,
    fontBold,
  });
}

/** A series from 1 to `to`, written with `digits` digits after `prefix`. */
function series(to: number, digits: number, prefix = ""): Partial<Label> {
  return { from: 1, to, increment: 1, digits, padChar: "0", prefix, suffix: "" };
}

/** A vertical cut line, light grey, `lengthMm` long. */
function cutLine(id: number, xMm: number, yMm: number, lengthMm: number): Label {
  return label("line", id, "Línea de corte", xMm, yMm, {
    boxW: lengthMm / 10,
    rotation: 90,
    strokeMm: 0.3,
    color: "#9ca3af",
  });
}

/** The grid of a common layout of the repeat dialog, by the start of its caption. */
function presetGrid(caption: string): RepeatPreset {
  const p = REPEAT_PRESETS.find((r) => r.caption.startsWith(caption));
  if (!p) throw new Error("no hay una grilla " + caption);
  return p;
}

/** An A4 design repeated on `grid` for the tickets from 1 to `tickets`, without crop marks. */
function a4Job(
  name: string,
  labels: Label[],
  grid: RepeatPreset,
  tickets: number,
  order: SheetRepeat["order"],
): ProjectRecord {
  const copies = grid.columns * grid.rows;
  const repeat: SheetRepeat = {
    ...repeatFromPreset(grid, Math.ceil(tickets / copies)),
    order,
    cropMarks: false,
  };
  return buildProjectRecord(
    {
      currentProjectName: name,
      labels,
      canvasW: mmToPx(210),
      canvasH: mmToPx(297),
      bgDataURL: null,
      repeat,
    },
    Date.now(),
  );
}

/** Ten raffle tickets of 105 × 59.4 mm: a stub on the left and the ticket, sharing one number. */
function raffle(): ProjectRecord {
  const tickets = 100;
  return a4Job(
    "Rifa 10 por hoja",
    [
      text(1, "Talón", 4, 4, 2.5, "TALÓN", 11, true),
      label("num", 2, "Número del talón", 4, 10, { ...series(tickets, 4, "Nº "), fontSize: 16 }),
      text(3, "Datos del comprador", 4, 20, 2.5, "Nombre:\n\nTeléfono:", 10),
      cutLine(4, 32, 4, 51.4),
      text(5, "Título", 36, 4, 4, "GRAN RIFA", 20, true),
      text(
        6,
        "Premio y sorteo",
        36,
        14,
        3.9,
        "Premio: …\nSorteo: 20 de diciembre\nValor: $ 2.000",
        11,
      ),
      label("num", 7, "Número del boleto", 36, 44, { ...series(tickets, 4, "Nº "), fontSize: 22 }),
      label("qr", 8, "QR del boleto", 77, 6, {
        ...series(tickets, 4),
        varData: "RIFA-{N}",
        qrSize: 96,
      }),
    ],
    presetGrid("2 × 5 en A4"),
    tickets,
    "cortar-apilar",
  );
}

/** Four entrance tickets of 210 × 74.25 mm: the ticket with its QR, and a stub for the door. */
function entrances(): ProjectRecord {
  const tickets = 200;
  return a4Job(
    "Entradas numeradas 4 por hoja",
    [
      text(1, "Evento", 10, 7, 11, "NOMBRE DEL EVENTO", 28, true),
      text(
        2,
        "Fecha y lugar",
        10,
        21,
        10.5,
        "Sábado 20 de diciembre · 21 h\nLugar: Teatro Municipal\nEntrada general: $ 5.000",
        14,
      ),
      label("num", 3, "Número de la entrada", 10, 56, {
        ...series(tickets, 4, "Entrada Nº "),
        fontSize: 20,
      }),
      label("qr", 4, "QR de la entrada", 124, 10, {
        ...series(tickets, 4),
        varData: "ENTRADA-{N}",
        qrSize: 110,
      }),
      cutLine(5, 160, 4, 66),
      text(6, "Control", 165, 8, 4, "CONTROL", 12, true),
      label("num", 7, "Número del talón", 165, 18, { ...series(tickets, 4, "Nº "), fontSize: 18 }),
      text(8, "Aviso del talón", 165, 32, 4, "Talón para el control de acceso", 10),
    ],
    presetGrid("1 × 4 en A4"),
    tickets,
    "cortar-apilar",
  );
}

/** Twenty-four labels of 70 × 37 mm with a barcode, numbered in order across the sheets. */
function barcodeLabels(): ProjectRecord {
  const labels = 240;
  return a4Job(
    "Etiquetas 3 × 8 con código de barras",
    [
      text(1, "Producto", 4, 3.5, 6.2, "Nombre del producto", 12, true),
      label("barcode", 2, "Código de barras", 4, 10, {
        ...series(labels, 6),
        bcMode: "serie",
        varData: "{N}",
        bcHeight: 44,
        bcWidth: 1.5,
      }),
      text(3, "Precio", 4, 29, 6.2, "Precio: $ …", 11),
    ],
    presetGrid("3 × 8 en A4"),
    labels,
    // Sheets of labels are peeled, not cut: sheet 1 holds 1 to 24, sheet 2 the next ones.
    "orden",
  );
}

/** Two invoices of 210 × 148.5 mm per sheet, cut in half and stacked into a pad in order. */
function invoicePad(): ProjectRecord {
  const invoices = 100;
  return a4Job(
    "Talonario de facturas 2 por hoja",
    [
      text(1, "Tipo de comprobante", 10, 8, 6, "FACTURA", 26, true),
      text(
        2,
        "Datos de la empresa",
        10,
        20,
        11,
        "Tu empresa S.R.L.\nDirección · Teléfono\nCUIT 00-00000000-0 · IVA Responsable Inscripto",
        11,
      ),
      label("num", 3, "Número de factura", 140, 9, {
        ...series(invoices, 8, "Nº 0001-"),
        fontSize: 16,
      }),
      text(4, "Fecha", 140, 19, 6, "Fecha: ____ / ____ / ______", 11),
      text(
        5,
        "Datos del cliente",
        10,
        40,
        19,
        "Cliente: ______________________________   CUIT / DNI: __________________\nDomicilio: ____________________________   Condición de IVA: ____________",
        11,
      ),
      label("rect", 6, "Cuadro del detalle", 10, 54, {
        boxW: 19,
        boxH: 7,
        strokeMm: 0.3,
        color: "#6b7280",
      }),
      text(7, "Encabezado: cantidad", 12, 56, 2, "Cant.", 10, true),
      text(8, "Encabezado: descripción", 30, 56, 8, "Descripción", 10, true),
      text(9, "Encabezado: importe", 176, 56, 2.2, "Importe", 10, true),
      label("line", 10, "Línea del encabezado", 10, 62, {
        boxW: 19,
        strokeMm: 0.3,
        color: "#6b7280",
      }),
      text(11, "Total", 140, 128, 6, "TOTAL  $ ______________", 14, true),
    ],
    // Two A5 halves, one above the other.
    {
      caption: "1 × 2 en A4",
      ticketWMm: 210,
      ticketHMm: 148.5,
      columns: 1,
      rows: 2,
      offsetXMm: 0,
      offsetYMm: 0,
      gapXMm: 0,
      gapYMm: 0,
    },
    invoices,
    "cortar-apilar",
  );
}

/** The jobs in gallery order. */
export const NUMBERED_JOBS: readonly NumberedJob[] = [
  {
    id: "rifa-10",
    name: "Rifa 10 por hoja",
    subtitle: "A4, 2 × 5, talón y boleto con el mismo número",
    selectedLabelId: 7,
    record: raffle,
  },
  {
    id: "entradas-4",
    name: "Entradas numeradas 4 por hoja",
    subtitle: "A4, 1 × 4, con QR y talón de control",
    selectedLabelId: 3,
    record: entrances,
  },
  {
    id: "etiquetas-3x8",
    name: "Etiquetas 3 × 8 con código de barras",
    subtitle: "A4, 70 × 37 mm, numeradas en orden",
    selectedLabelId: 2,
    record: barcodeLabels,
  },
  {
    id: "facturas-2",
    name: "Talonario de facturas 2 por hoja",
    subtitle: "A4, dos A5 para cortar y apilar",
    selectedLabelId: 3,
    record: invoicePad,
  },
];

/** The job with this id, or undefined. */
export function findNumberedJob(id: unknown): NumberedJob | undefined {
  return NUMBERED_JOBS.find((j) => j.id === id);
}
