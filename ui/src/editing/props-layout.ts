// What the properties panel shows for a label: its rows and controls, worked out without any view.
import type { Label } from "../document/label.ts";
import { barcodeMode, nextSeriesPreview, nextSeriesRange } from "../content/values.ts";
import {
  runSeries,
  runSeriesNote,
  seriesAsPrinted,
  type SheetRepeat,
} from "../repeat/sheet-repeat.ts";
import { BAR_WIDTH_FIELD, BARCODE_TYPES } from "../output/symbols-options.ts";

/** A choice of a list control: caption shown and the value it stands for. */
export interface Choice {
  caption: string;
  value: string;
}

/** How a committed value goes back into the label. */
export type Commit =
  /** `setLabelField` with the value as typed. */
  | "text"
  /** `setLabelField` with the value as a number; an emptied field gives 0. */
  | "number"
  /** `setLabelField` with "true"/"false" turned into true/false. */
  | "boolean"
  /** As "text"; the change rebuilds the panel (the barcode mode changes which controls exist). */
  | "text-rebuild"
  /** `setLabelField` on the shown label alone, also with several selected (the name). */
  | "name"
  /**
   * The end of a series on a repeated page, as a number: the repeat's run takes the sheets that
   * reach it.
   */
  | "run-end";

export type Action = "duplicate" | "delete" | "nextSerie" | "importData" | "loadImage";

export type Control =
  | {
      kind: "text" | "textarea" | "number" | "select" | "color";
      caption: string;
      key: string;
      value: string;
      commit: Commit;
      choices?: Choice[];
      min?: number;
      max?: number;
      step?: number;
      rows?: number;
      maxLength?: number;
      placeholder?: string;
      /** Monospace face with 1 px letter spacing, for codes typed character by character. */
      codeFace?: boolean;
      /** A length: the record's value is the typed number times this (unit shown → unit stored). */
      scale?: number;
    }
  | {
      kind: "button";
      caption: string;
      action: Action;
      title?: string;
      /** Smaller dimmed text after the caption. */
      detail?: string;
      danger?: boolean;
    }
  | { kind: "note"; text: string };

/** One row of the panel; controls of one row sit side by side. */
export type Row = Control[];

export const FONT_FAMILIES = [
  "Arial",
  "Courier New",
  "Georgia",
  "Impact",
  "Times New Roman",
  "Verdana",
  "Trebuchet MS",
  "Comic Sans MS",
];

export { BARCODE_TYPES };

export const STATIC_CODE_SAMPLE = "555555";
export const NO_SELECTION_NOTICE = "Seleccioná una etiqueta para editar sus propiedades.";

const YES_NO: Choice[] = [
  { caption: "Sí", value: "true" },
  { caption: "No", value: "false" },
];
const NO_YES: Choice[] = [
  { caption: "No", value: "false" },
  { caption: "Sí", value: "true" },
];

const BARCODE_MODE_CHOICES: Choice[] = [
  { caption: "Serie (usa el contador)", value: "serie" },
  { caption: "Serie con prefijo/sufijo fijo", value: "template" },
  { caption: "Estático (código fijo, sin contador)", value: "static" },
];

const ALIGN_CHOICES: Choice[] = [
  { caption: "Izquierda", value: "left" },
  { caption: "Centro", value: "center" },
  { caption: "Derecha", value: "right" },
];

const FIT_CHOICES: Choice[] = [
  { caption: "Contener (proporcional)", value: "contain" },
  { caption: "Cubrir (recortar)", value: "cover" },
  { caption: "Estirar (deformar)", value: "fill" },
];

function asChoices(values: readonly string[]): Choice[] {
  return values.map((v) => ({ caption: v, value: v }));
}

/** A number as a field shows it: finite numbers as they are, anything else as empty. */
function numText(v: unknown): string {
  const n = Number(v);
  return v === undefined || v === null || v === "" || !Number.isFinite(n) ? "" : String(n);
}

/** A number field's value with a fall-back for missing or zero values. */
function numOr(v: unknown, fallback: number): string {
  const n = Number(v);
  return Number.isFinite(n) && n !== 0 ? String(n) : String(fallback);
}

/** A box size in cm, shown with one decimal. */
function cmText(v: unknown, fallback: number): string {
  const n = Number(v);
  return (Number.isFinite(n) && n !== 0 ? n : fallback).toFixed(1);
}

function strText(v: unknown): string {
  return v === undefined || v === null ? "" : String(v);
}

function boolValue(v: unknown): string {
  return v ? "true" : "false";
}

/** The value a list shows: the label's value when it is one of the choices, else the first choice. */
function pick(choices: readonly Choice[], value: unknown): string {
  const text = strText(value);
  return choices.some((c) => c.value === text) ? text : choices[0].value;
}

/** "#rrggbb" for the colour picker; short "#rgb" is widened and anything unreadable is black. */
export function colorPickerValue(color: unknown): string {
  const text = strText(color).trim();
  if (/^#[0-9a-fA-F]{6}$/.test(text)) return text.toLowerCase();
  const m = /^#([0-9a-fA-F])([0-9a-fA-F])([0-9a-fA-F])$/.exec(text);
  if (m) return ("#" + m[1] + m[1] + m[2] + m[2] + m[3] + m[3]).toLowerCase();
  return "#000000";
}

function seriesRows(lb: Label, repeat: SheetRepeat | null): Row[] {
  // On a repeated page the run decides where a series ends: "Hasta" shows the last value it prints
  // and sets the run's length.
  const to: Control = repeat
    ? {
        kind: "number",
        caption: "Hasta",
        key: "to",
        value: numText(runSeries(lb, repeat).last),
        commit: "run-end",
      }
    : { kind: "number", caption: "Hasta", key: "to", value: numText(lb.to), commit: "number" };
  const rows: Row[] = [
    [
      { kind: "number", caption: "Desde", key: "from", value: numText(lb.from), commit: "number" },
      to,
      {
        kind: "number",
        caption: "Incremento",
        key: "increment",
        value: numText(lb.increment),
        commit: "number",
      },
    ],
  ];
  if (repeat) rows.push([{ kind: "note", text: runSeriesNote(lb, repeat) }]);
  rows.push(
    [
      {
        kind: "number",
        caption: "Dígitos",
        key: "digits",
        value: numText(lb.digits),
        commit: "number",
        min: 1,
        max: 20,
      },
    ],
    [
      {
        kind: "text",
        caption: "Completar con",
        key: "padChar",
        value: lb.padChar === undefined || lb.padChar === null ? "0" : String(lb.padChar),
        commit: "text",
        maxLength: 1,
      },
    ],
  );
  return rows;
}

function nextSeriesRow(lb: Label, repeat: SheetRepeat | null): Row {
  return [
    {
      kind: "button",
      caption: "⏭ Siguiente serie",
      action: "nextSerie",
      title: "Duplica la etiqueta con la serie siguiente automáticamente",
      detail: nextSeriesPreview(nextSeriesRange(seriesAsPrinted(lb, repeat))),
    },
  ];
}

const importRow: Row = [
  { kind: "button", caption: "Cargar desde CSV / Excel", action: "importData" },
];

function barcodeRows(lb: Label): Row[] {
  const mode = barcodeMode(lb);
  const rows: Row[] = [
    [
      {
        kind: "select",
        caption: "Formato de código de barras",
        key: "bcType",
        value: pick(asChoices(BARCODE_TYPES), lb.bcType),
        choices: asChoices(BARCODE_TYPES),
        commit: "text",
      },
    ],
    [
      {
        kind: "select",
        caption: "Modo",
        key: "bcMode",
        value: mode,
        choices: BARCODE_MODE_CHOICES,
        commit: "text-rebuild",
      },
    ],
  ];
  if (mode === "static") {
    const code = strText(lb.bcStatic);
    rows.push(
      [
        {
          kind: "text",
          caption: "Código de barras (valor exacto)",
          key: "bcStatic",
          value: code === "" ? STATIC_CODE_SAMPLE : code,
          commit: "text",
          placeholder: "Ej: 555555",
          codeFace: true,
        },
      ],
      [{ kind: "note", text: "El valor se usa tal cual, sin agregar ni quitar nada." }],
      importRow,
    );
  }
  if (mode === "template") {
    rows.push(
      [
        {
          kind: "text",
          caption: "Prefijo fijo",
          key: "prefix",
          value: strText(lb.prefix),
          commit: "text",
          placeholder: "Ej: PROD-",
        },
      ],
      [
        {
          kind: "text",
          caption: "Sufijo fijo",
          key: "suffix",
          value: strText(lb.suffix),
          commit: "text",
          placeholder: "Ej: -AR",
        },
      ],
    );
  }
  rows.push(
    [
      {
        kind: "number",
        caption: "Alto barras (px)",
        key: "bcHeight",
        value: numOr(lb.bcHeight, 40),
        commit: "number",
        min: 10,
        max: 400,
      },
    ],
    [
      {
        kind: "number",
        caption: "Ancho barra (px)",
        key: "bcWidth",
        value: numOr(lb.bcWidth, 2),
        commit: "number",
        ...BAR_WIDTH_FIELD,
      },
    ],
    [
      {
        kind: "select",
        caption: "Mostrar texto bajo el código",
        key: "bcShowText",
        value: lb.bcShowText === false ? "false" : "true",
        choices: YES_NO,
        commit: "boolean",
      },
    ],
  );
  return rows;
}

function qrRows(lb: Label): Row[] {
  return [
    [
      {
        kind: "text",
        caption: "Datos QR (usá {N} para el número)",
        key: "varData",
        value: strText(lb.varData) || "Nro {N}",
        commit: "text",
      },
    ],
    [
      {
        kind: "number",
        caption: "Tamaño (px)",
        key: "qrSize",
        value: numOr(lb.qrSize, 80),
        commit: "number",
        min: 30,
        max: 500,
      },
    ],
    importRow,
  ];
}

function textStyleRows(lb: Label): Row[] {
  const fonts = asChoices(FONT_FAMILIES);
  return [
    [
      {
        kind: "select",
        caption: "Fuente",
        key: "fontFamily",
        value: pick(fonts, lb.fontFamily),
        choices: fonts,
        commit: "text",
      },
    ],
    [
      {
        kind: "number",
        caption: "Tamaño px",
        key: "fontSize",
        value: numOr(lb.fontSize, 20),
        commit: "number",
        min: 4,
        max: 400,
      },
    ],
    [
      {
        kind: "color",
        caption: "Color",
        key: "color",
        value: colorPickerValue(lb.color),
        commit: "text",
      },
    ],
    [
      {
        kind: "select",
        caption: "Negrita",
        key: "fontBold",
        value: boolValue(lb.fontBold),
        choices: YES_NO,
        commit: "boolean",
      },
    ],
    [
      {
        kind: "select",
        caption: "Cursiva",
        key: "fontItalic",
        value: boolValue(lb.fontItalic),
        choices: YES_NO,
        commit: "boolean",
      },
    ],
    [
      {
        kind: "select",
        caption: "Alineación",
        key: "align",
        value: pick(ALIGN_CHOICES, lb.align),
        choices: ALIGN_CHOICES,
        commit: "text",
      },
    ],
  ];
}

function boxRow(lb: Label, image: boolean, lengths: LengthUnits): Row {
  if (lengths.size === "cm") {
    return [
      {
        kind: "number",
        caption: "Ancho (cm)",
        key: "boxW",
        value: cmText(lb.boxW, image ? 4 : 5),
        commit: "number",
        min: image ? 0.1 : 0.5,
        max: 100,
        step: 0.1,
      },
      {
        kind: "number",
        caption: image ? "Alto (cm)" : "Alto (cm, 0=auto)",
        key: "boxH",
        value: cmText(lb.boxH, image ? 3 : 0),
        commit: "number",
        min: image ? 0.1 : 0,
        max: 100,
        step: 0.1,
      },
    ];
  }
  // Boxes are kept in cm: a typed length becomes cm through the scale.
  const unit = lengths.size;
  const scale = unit === "mm" ? 0.1 : 1 / lengths.pxPerCm;
  const shown = (cm: number) => lengthText(cm / scale, unit);
  const widthCm = Number(lb.boxW) || (image ? 4 : 5);
  const heightCm = Number(lb.boxH) || (image ? 3 : 0);
  return [
    {
      kind: "number",
      caption: `Ancho (${unit})`,
      key: "boxW",
      value: shown(widthCm),
      commit: "number",
      scale,
      min: lengthStep((image ? 0.1 : 0.5) / scale),
      max: lengthStep(100 / scale),
      step: 1,
    },
    {
      kind: "number",
      caption: image ? `Alto (${unit})` : `Alto (${unit}, 0=auto)`,
      key: "boxH",
      value: shown(heightCm),
      commit: "number",
      scale,
      min: image ? lengthStep(0.1 / scale) : 0,
      max: lengthStep(100 / scale),
      step: 1,
    },
  ];
}

/** How lengths are shown in the panel: positions and box sizes, each in its unit. */
export type LengthUnit = "mm" | "cm" | "px";
export interface LengthUnits {
  position: LengthUnit;
  size: LengthUnit;
  /** Page px per cm of the page (its width in px over its width in mm, times ten). */
  pxPerCm: number;
}

/** Positions in page px and boxes in cm, as the record holds them. */
export const RECORD_UNITS: LengthUnits = { position: "px", size: "cm", pxPerCm: 37.795275591 };

/** A length as a field shows it: tenths of a mm, hundredths otherwise, no trailing zeros. */
export function lengthText(v: number, unit: LengthUnit): string {
  const places = unit === "mm" ? 10 : 100;
  return Number.isFinite(v) ? String(Math.round(v * places) / places) : "";
}

function lengthStep(v: number): number {
  return Math.round(v * 100) / 100;
}

/** The X and Y fields in the chosen unit; the record keeps page px. */
function positionRow(lb: Label, lengths: LengthUnits): Row {
  const unit = lengths.position;
  if (unit === "px") {
    return [
      { kind: "number", caption: "X (px)", key: "x", value: roundText(lb.x), commit: "number" },
      { kind: "number", caption: "Y (px)", key: "y", value: roundText(lb.y), commit: "number" },
    ];
  }
  const scale = unit === "mm" ? lengths.pxPerCm / 10 : lengths.pxPerCm;
  const field = (key: "x" | "y"): Control => ({
    kind: "number",
    caption: `${key.toUpperCase()} (${unit})`,
    key,
    value: lengthText((Number(lb[key]) || 0) / scale, unit),
    commit: "number",
    scale,
    step: unit === "mm" ? 1 : 0.1,
  });
  return [field("x"), field("y")];
}

function imageRows(lb: Label, lengths: LengthUnits): Row[] {
  return [
    [{ kind: "button", caption: "📂 Cargar imagen (PNG, JPG, SVG)", action: "loadImage" }],
    boxRow(lb, true, lengths),
    [
      {
        kind: "select",
        caption: "Ajuste",
        key: "imgFit",
        value: pick(FIT_CHOICES, lb.imgFit),
        choices: FIT_CHOICES,
        commit: "text",
      },
    ],
    [
      {
        kind: "select",
        caption: "Voltear H",
        key: "imgFlipH",
        value: boolValue(lb.imgFlipH),
        choices: NO_YES,
        commit: "boolean",
      },
    ],
    [
      {
        kind: "select",
        caption: "Voltear V",
        key: "imgFlipV",
        value: boolValue(lb.imgFlipV),
        choices: NO_YES,
        commit: "boolean",
      },
    ],
  ];
}

/** The rows of the properties panel for `lb`, top to bottom. */
export function propsRows(
  lb: Label,
  lengths: LengthUnits = RECORD_UNITS,
  repeat: SheetRepeat | null = null,
): Row[] {
  const type = String(lb.type);
  const hasSeriesFields =
    type === "num" || type === "qr" || (type === "barcode" && barcodeMode(lb) !== "static");
  const rows: Row[] = [
    [
      { kind: "button", caption: "⧉ Duplicar", action: "duplicate", title: "Ctrl+D" },
      { kind: "button", caption: "✕ Eliminar", action: "delete", title: "Supr", danger: true },
    ],
    [{ kind: "text", caption: "Nombre", key: "name", value: strText(lb.name), commit: "name" }],
    positionRow(lb, lengths),
  ];
  if (hasSeriesFields) rows.push(...seriesRows(lb, repeat));
  if (type === "num") {
    rows.push([
      {
        kind: "text",
        caption: "Prefijo",
        key: "prefix",
        value: strText(lb.prefix),
        commit: "text",
      },
      { kind: "text", caption: "Sufijo", key: "suffix", value: strText(lb.suffix), commit: "text" },
    ]);
  }
  if (hasSeriesFields) rows.push(nextSeriesRow(lb, repeat));
  if (type === "barcode") rows.push(...barcodeRows(lb));
  if (type === "qr") rows.push(...qrRows(lb));
  if (type === "statictext") {
    rows.push(
      [
        {
          kind: "textarea",
          caption: "Contenido del texto",
          key: "staticText",
          value: strText(lb.staticText),
          commit: "text",
          rows: 4,
        },
      ],
      boxRow(lb, false, lengths),
    );
  }
  if (type === "text") {
    rows.push(
      [
        {
          kind: "textarea",
          caption: "Datos variables (uno por línea)",
          key: "varData",
          value: strText(lb.varData),
          commit: "text",
          rows: 5,
        },
      ],
      importRow,
    );
  }
  if (type === "num" || type === "text" || type === "statictext") rows.push(...textStyleRows(lb));
  if (type === "image") rows.push(...imageRows(lb, lengths));
  if (type === "line" || type === "rect") rows.push(...shapeRows(lb, lengths));
  rows.push([
    {
      kind: "number",
      caption: "Rotación (°)",
      key: "rotation",
      value: numOr(lb.rotation, 0),
      commit: "number",
      min: -360,
      max: 360,
    },
  ]);
  return rows;
}

/** A position shown rounded to whole pixels. */
function roundText(v: unknown): string {
  const n = Number(v);
  return Number.isFinite(n) ? String(Math.round(n)) : "";
}

/** The value a committed control gives the label, by how the control commits. */
export function committedValue(commit: Commit, raw: string, scale = 1): string | number | boolean {
  if (commit === "number" || commit === "run-end") {
    const n = Number(raw);
    if (raw.trim() === "" || !Number.isFinite(n)) return 0;
    // A length typed in another unit than the record's: kept to a hundredth of the record's unit.
    return scale === 1 ? n : Math.round(n * scale * 100) / 100;
  }
  if (commit === "boolean") return raw === "true";
  return raw;
}

/** A line's length or a rectangle's size, its stroke and colours. */
function shapeRows(lb: Label, lengths: LengthUnits): Row[] {
  const line = lb.type === "line";
  const size = boxRow(lb, true, lengths) as Extract<Control, { commit: unknown }>[];
  // A line has a length only: its thickness is the stroke.
  const sizeRow: Row = line
    ? [{ ...size[0], caption: size[0].caption.replace("Ancho", "Largo") }]
    : size;
  const rows: Row[] = [
    sizeRow,
    [
      {
        kind: "number",
        caption: "Grosor del trazo (mm)",
        key: "strokeMm",
        value: numText(lb.strokeMm ?? (line ? 0.5 : 0.3)),
        commit: "number",
        min: 0,
        max: 50,
        step: 0.1,
      },
      {
        kind: "color",
        caption: line ? "Color" : "Color del trazo",
        key: "color",
        value: colorPickerValue(lb.color),
        commit: "text",
      },
    ],
  ];
  if (!line) {
    rows.push([
      {
        kind: "select",
        caption: "Relleno",
        key: "filled",
        value: boolValue(lb.filled),
        choices: YES_NO,
        commit: "boolean",
      },
      {
        kind: "color",
        caption: "Color del relleno",
        key: "fill",
        value: colorPickerValue(lb.fill ?? "#ffffff"),
        commit: "text",
      },
    ]);
  }
  return rows;
}
