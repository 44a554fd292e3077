// The properties panel's rows for each label type: captions, order, side-by-side rows and values shown.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import { REPEAT_PRESETS, repeatFromPreset } from "../../../src/repeat/sheet-repeat.ts";
import {
  colorPickerValue,
  committedValue,
  propsRows,
  type Control,
  type LengthUnit,
  type Row,
} from "../../../src/editing/props-layout.ts";

function label(type: string, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, 1), ...fields };
}

function captions(rows: Row[]): string[] {
  return rows.flat().map((c) => (c.kind === "note" ? c.text : c.caption));
}

function control(rows: Row[], caption: string): Control {
  const found = rows.flat().find((c) => c.kind !== "note" && c.caption === caption);
  assert.ok(found, "no control " + caption);
  return found;
}

function shown(rows: Row[], caption: string): string {
  const c = control(rows, caption);
  assert.ok("value" in c);
  return c.value;
}

const COMMON_TOP = ["⧉ Duplicar", "✕ Eliminar", "Nombre", "X (px)", "Y (px)"];
const SERIES = ["Desde", "Hasta", "Incremento", "Dígitos", "Completar con"];
const TEXT_LOOK = ["Fuente", "Tamaño px", "Color", "Negrita", "Cursiva", "Alineación"];
const BAR_LOOK = ["Alto barras (px)", "Ancho barra (px)", "Mostrar texto bajo el código"];
const NEXT = "⏭ Siguiente serie";
const CSV = "Cargar desde CSV / Excel";

test("each type gets its controls, in the panel's order", () => {
  const cases: [string, Partial<Label>, string[]][] = [
    ["num", {}, [...COMMON_TOP, ...SERIES, "Prefijo", "Sufijo", NEXT, ...TEXT_LOOK]],
    ["text", {}, [...COMMON_TOP, "Datos variables (uno por línea)", CSV, ...TEXT_LOOK]],
    [
      "statictext",
      {},
      [...COMMON_TOP, "Contenido del texto", "Ancho (cm)", "Alto (cm, 0=auto)", ...TEXT_LOOK],
    ],
    [
      "qr",
      {},
      [...COMMON_TOP, ...SERIES, NEXT, "Datos QR (usá {N} para el número)", "Tamaño (px)", CSV],
    ],
    [
      "barcode",
      {},
      [...COMMON_TOP, ...SERIES, NEXT, "Formato de código de barras", "Modo", ...BAR_LOOK],
    ],
    [
      "barcode",
      { bcMode: "template" },
      [
        ...COMMON_TOP,
        ...SERIES,
        NEXT,
        "Formato de código de barras",
        "Modo",
        "Prefijo fijo",
        "Sufijo fijo",
        ...BAR_LOOK,
      ],
    ],
    [
      "barcode",
      { bcMode: "static" },
      [
        ...COMMON_TOP,
        "Formato de código de barras",
        "Modo",
        "Código de barras (valor exacto)",
        "El valor se usa tal cual, sin agregar ni quitar nada.",
        CSV,
        ...BAR_LOOK,
      ],
    ],
    [
      "image",
      {},
      [
        ...COMMON_TOP,
        "📂 Cargar imagen (PNG, JPG, SVG)",
        "Ancho (cm)",
        "Alto (cm)",
        "Ajuste",
        "Voltear H",
        "Voltear V",
      ],
    ],
    ["sticker", {}, COMMON_TOP],
  ];
  for (const [type, fields, want] of cases) {
    assert.deepEqual(
      captions(propsRows(label(type, fields))),
      [...want, "Rotación (°)"],
      type + JSON.stringify(fields),
    );
  }
});

test("side-by-side rows", () => {
  const rowsOf = (lb: Label) =>
    propsRows(lb)
      .filter((r) => r.length > 1)
      .map((r) => captions([r]));
  assert.deepEqual(rowsOf(label("num")), [
    ["⧉ Duplicar", "✕ Eliminar"],
    ["X (px)", "Y (px)"],
    ["Desde", "Hasta", "Incremento"],
    ["Prefijo", "Sufijo"],
  ]);
  assert.deepEqual(rowsOf(label("statictext")).slice(2), [["Ancho (cm)", "Alto (cm, 0=auto)"]]);
  assert.deepEqual(rowsOf(label("image")).slice(2), [["Ancho (cm)", "Alto (cm)"]]);
});

test("values shown: rounded positions, one-decimal boxes and the fall-backs of stored records", () => {
  const cases: [string, Partial<Label>, string, string][] = [
    ["num", { x: 54.5 }, "X (px)", "55"],
    ["num", { y: -3.6 }, "Y (px)", "-4"],
    ["statictext", {}, "Ancho (cm)", "5.0"],
    ["statictext", { boxW: 0, boxH: 0 }, "Alto (cm, 0=auto)", "0.0"],
    ["statictext", { boxW: 0 }, "Ancho (cm)", "5.0"],
    ["statictext", { boxW: 3.25 }, "Ancho (cm)", "3.3"],
    ["image", { boxW: 0, boxH: 0 }, "Ancho (cm)", "4.0"],
    ["image", { boxW: 0, boxH: 0 }, "Alto (cm)", "3.0"],
    ["qr", { varData: "" }, "Datos QR (usá {N} para el número)", "Nro {N}"],
    ["qr", { qrSize: 0 }, "Tamaño (px)", "80"],
    ["barcode", { bcHeight: 0, bcWidth: 0 }, "Alto barras (px)", "40"],
    ["barcode", { bcWidth: 0 }, "Ancho barra (px)", "2"],
    ["barcode", { bcShowText: undefined }, "Mostrar texto bajo el código", "true"],
    ["barcode", { bcShowText: false }, "Mostrar texto bajo el código", "false"],
    ["barcode", { bcMode: "static" }, "Código de barras (valor exacto)", "555555"],
    ["barcode", { bcMode: "static", bcStatic: "" }, "Código de barras (valor exacto)", "555555"],
    ["barcode", { bcMode: "static", bcStatic: "0042" }, "Código de barras (valor exacto)", "0042"],
    ["barcode", { bcMode: "bogus" }, "Modo", "serie"],
    ["barcode", { bcType: "UPC" }, "Formato de código de barras", "CODE128"],
    ["num", { fontFamily: "Papyrus" }, "Fuente", "Arial"],
    ["num", { fontFamily: "Impact" }, "Fuente", "Impact"],
    ["num", { fontBold: true }, "Negrita", "true"],
    ["num", { color: "#ABC" }, "Color", "#aabbcc"],
    ["num", { padChar: undefined }, "Completar con", "0"],
    ["num", { padChar: "" }, "Completar con", ""],
    ["image", { imgFit: undefined }, "Ajuste", "contain"],
    ["image", { imgFlipV: true }, "Voltear V", "true"],
    ["num", { rotation: undefined }, "Rotación (°)", "0"],
    ["num", { name: "<b>x</b>" }, "Nombre", "<b>x</b>"],
  ];
  for (const [type, fields, caption, want] of cases) {
    assert.equal(
      shown(propsRows(label(type, fields)), caption),
      want,
      `${type} ${JSON.stringify(fields)} ${caption}`,
    );
  }
});

test("spinner bounds and steps of number fields", () => {
  const bounds = (type: string, caption: string, fields: Partial<Label> = {}) => {
    const c = control(propsRows(label(type, fields)), caption);
    assert.ok(c.kind === "number");
    return [c.min, c.max, c.step];
  };
  assert.deepEqual(bounds("num", "Dígitos"), [1, 20, undefined]);
  assert.deepEqual(bounds("barcode", "Ancho barra (px)"), [1, 10, 0.5]);
  assert.deepEqual(bounds("statictext", "Ancho (cm)"), [0.5, 100, 0.1]);
  assert.deepEqual(bounds("statictext", "Alto (cm, 0=auto)"), [0, 100, 0.1]);
  assert.deepEqual(bounds("image", "Alto (cm)"), [0.1, 100, 0.1]);
  assert.deepEqual(bounds("qr", "Tamaño (px)"), [30, 500, undefined]);
  assert.deepEqual(bounds("num", "Rotación (°)"), [-360, 360, undefined]);
});

test("the next-series button previews the series that follows", () => {
  const c = control(propsRows(label("num", { from: 1, to: 100 })), "⏭ Siguiente serie");
  assert.ok(c.kind === "button");
  assert.equal(c.detail, "(101 → 200)");
  assert.equal(c.title, "Duplica la etiqueta con la serie siguiente automáticamente");
});

test("on a repeated page Hasta shows the run's last value and sets the run; the preview follows it", () => {
  const repeat = {
    ...repeatFromPreset(REPEAT_PRESETS[0], 50),
    order: "cortar-apilar" as const,
  };
  for (const type of ["num", "qr", "barcode"]) {
    const rows = propsRows(label(type, { from: 1, to: 100 }), undefined, repeat);
    const to = control(rows, "Hasta");
    assert.ok(to.kind === "number");
    assert.deepEqual([to.value, to.commit], ["500", "run-end"], type);
    assert.equal(shown(rows, "Desde"), "1", type);
    const next = control(rows, NEXT);
    assert.ok(next.kind === "button");
    assert.equal(next.detail, "(501 → 1000)", type);
    assert.ok(
      captions(rows).includes(
        "Repetida en la hoja: 50 hojas × 10 copias imprimen del 1 al 500. «Hasta» cambia las hojas de la tirada.",
      ),
      type,
    );
  }
  // Without a repeat Hasta is the label's own field again.
  const own = control(propsRows(label("num", { from: 1, to: 100 })), "Hasta");
  assert.ok(own.kind === "number");
  assert.deepEqual([own.value, own.commit], ["100", "number"]);
  assert.equal(committedValue("run-end", "505"), 505);
});

test("committed values: numbers, emptied numbers, yes/no lists and texts", () => {
  const cases: [Parameters<typeof committedValue>[0], string, unknown][] = [
    ["number", "12.5", 12.5],
    ["number", "", 0],
    ["number", "  ", 0],
    ["number", "-3", -3],
    ["number", "999", 999],
    ["boolean", "true", true],
    ["boolean", "false", false],
    ["text", " 0042 ", " 0042 "],
    ["name", "", ""],
  ];
  for (const [commit, raw, want] of cases) assert.equal(committedValue(commit, raw), want);
});

test("the colour picker always receives #rrggbb", () => {
  const cases: [unknown, string][] = [
    ["#FF0000", "#ff0000"],
    ["#0f0", "#00ff00"],
    [undefined, "#000000"],
    ["red", "#000000"],
  ];
  for (const [input, want] of cases) assert.equal(colorPickerValue(input), want);
});

test("lengths shown in the chosen unit go back into the record's px and cm", () => {
  // The start page: 794 px over 210 mm.
  const pxPerCm = (794 / 210) * 10;
  const lb = { ...createLabel("statictext", 1), x: 85, y: 54, boxW: 3.5, boxH: 0 };
  const cases: [LengthUnit, [string, string][]][] = [
    [
      "mm",
      [
        ["X (mm)", "22.5"],
        ["Y (mm)", "14.3"],
        ["Ancho (mm)", "35"],
        ["Alto (mm, 0=auto)", "0"],
      ],
    ],
    [
      "cm",
      [
        ["X (cm)", "2.25"],
        ["Y (cm)", "1.43"],
        ["Ancho (cm)", "3.5"],
        ["Alto (cm, 0=auto)", "0.0"],
      ],
    ],
    [
      "px",
      [
        ["X (px)", "85"],
        ["Y (px)", "54"],
        ["Ancho (px)", "132.33"],
        ["Alto (px, 0=auto)", "0"],
      ],
    ],
  ];
  for (const [unit, expected] of cases) {
    const rows = propsRows(lb, { position: unit, size: unit, pxPerCm });
    const lengths = rows
      .flat()
      .filter(
        (c): c is Extract<Control, { commit: unknown }> =>
          "key" in c && ["x", "y", "boxW", "boxH"].includes(c.key),
      );
    assert.deepEqual(
      lengths.map((c) => [c.caption, c.value]),
      expected,
      unit,
    );
    // What is shown, committed again, lands within the rounding of the record's value.
    const back = lengths.map((c) => committedValue(c.commit, c.value, c.scale));
    const record = [85, 54, 3.5, 0];
    back.forEach((v, i) =>
      assert.ok(Math.abs(Number(v) - record[i]) <= (i < 2 ? 0.2 : 0.01), `${unit} ${i}: ${v}`),
    );
  }
});
