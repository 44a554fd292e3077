// Layouts measured by the host: a batch asks once for what it lacks, and what the page keeps is
// exactly the layout a measure that answers at once gives (the export command's), wrapped boxes and
// barcodes included.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createLabel, type Label } from "../../../src/document/label.ts";
import type { FontSpec, TextMeasure } from "../../../src/output/layout-items.ts";
import {
  hostMeasuredLayout,
  immediateLayout,
  type MeasureInvoke,
} from "../../../src/output/host-measure.ts";
import { sheetLayout } from "../../../src/output/sheet-layout.ts";

/** A host whose faces have a width of their own per character, and what it was asked. */
function scriptedHost(family: string) {
  const perChar = (ch: string, font: FontSpec) =>
    (ch === " " ? 0.31 : ch === ch.toUpperCase() ? 0.71 : 0.53) * font.sizePx;
  const width = (text: string, font: FontSpec) =>
    [...text].reduce((w, ch) => w + perChar(ch, font), 0);
  const metrics = (font: FontSpec) => ({ ascent: font.sizePx * 0.93, descent: font.sizePx * 0.24 });
  const calls: { fonts: FontSpec[]; texts: [number, string][] }[] = [];
  const invoke: MeasureInvoke = async (command, args) => {
    assert.equal(command, "measure_texts");
    const request = args as { fonts: FontSpec[]; texts: [number, string][] };
    calls.push(request);
    // The barcode's human-readable text is in the renderer's own face.
    for (const font of request.fonts) assert.ok([family, "monospace"].includes(font.family));
    return {
      widths: request.texts.map(([i, text]) => width(text, request.fonts[i])),
      metrics: request.fonts.map((f) => {
        const m = metrics(f);
        return [m.ascent, m.descent];
      }),
    };
  };
  const direct: TextMeasure = { width, metrics };
  return { invoke, calls, direct };
}

function design(family: string): Label[] {
  return [
    {
      ...createLabel("statictext", 1),
      x: 30,
      y: 40,
      boxW: 3,
      boxH: 6,
      align: "center",
      fontFamily: family,
      fontSize: 18,
      staticText: "Rifa anual del Centro Vecinal Barrio Norte\nSorteo: 24 de diciembre",
    },
    { ...createLabel("num", 2), x: 10, y: 10, fontFamily: family, fontSize: 30, digits: 4 },
    { ...createLabel("barcode", 3), x: 200, y: 300, bcType: "CODE128", digits: 6 },
  ];
}

const layouts = (labels: Label[], measure: TextMeasure, sheets: number) =>
  Array.from({ length: sheets }, (_, i) =>
    sheetLayout({ labels, pxPerCm: 37.8, background: false }, i, { measure, picture: () => null }),
  );

test("a batch laid out with the host's widths is the layout the widths give at once", async () => {
  const family = "Cara de prueba A";
  const host = scriptedHost(family);
  const labels = design(family);
  const measured = await hostMeasuredLayout(host.invoke)((m) => layouts(labels, m, 5));
  const direct = await immediateLayout(host.direct)((m) => layouts(labels, m, 5));
  assert.deepEqual(measured, direct);
  // The box's words wrap into several lines, centred by the host's widths.
  const box = measured[0].items[0];
  assert.equal(box.kind, "group");
  assert.ok(box.kind === "group" && box.items.length >= 4, JSON.stringify(box));
});

test("the page asks once per batch for what it lacks, and not again for what it knows", async () => {
  const family = "Cara de prueba B";
  const host = scriptedHost(family);
  const labels = design(family).slice(0, 2);
  const layOut = hostMeasuredLayout(host.invoke);
  await layOut((m) => layouts(labels, m, 3));
  const first = host.calls.length;
  // Wrapping asks for the lines it tries, so a box may take a second call; never one per text.
  assert.ok(first >= 1 && first <= 3, String(first));
  const asked = host.calls.flatMap((c) => c.texts.map(([, text]) => text));
  assert.equal(new Set(asked).size, asked.length, "a text asked for twice");
  await layOut((m) => layouts(labels, m, 3));
  assert.equal(host.calls.length, first, "the same sheets again need no call");
});

test("an answer that is not the widths asked for fails the batch", async () => {
  const labels = design("Cara de prueba C").slice(1, 2);
  const answers: unknown[] = [
    null,
    { widths: [], metrics: [] },
    { widths: [1], metrics: [[1, "2"]] },
    { widths: ["1"], metrics: [[1, 2]] },
  ];
  for (const answer of answers) {
    // Answers the host never gives: the page refuses them rather than trusting the contract.
    const layOut = hostMeasuredLayout((async () => answer) as MeasureInvoke);
    await assert.rejects(
      layOut((m) => {
        // A text of its own each time, so nothing is already known.
        m.width(JSON.stringify(answer), {
          family: "Cara de prueba C",
          sizePx: 12,
          bold: false,
          italic: false,
        });
        return layouts(labels, m, 1);
      }),
      /el programa no midió el texto/,
      JSON.stringify(answer),
    );
  }
});
