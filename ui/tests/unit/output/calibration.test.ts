// Printer calibration: how a correction reads, which stored ones are kept, the calibration sheet's
// marks, and corrections worked out from measured sheets that put every mark back in its place.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  NO_CORRECTION,
  calibrationMarks,
  calibrationSheet,
  correctionFromMeasure,
  correctionText,
  readCorrections,
  withinLimits,
  type PrinterCorrection,
} from "../../../src/output/calibration.ts";

const c = (offsetXMm: number, offsetYMm: number, scaleXPercent = 100, scaleYPercent = 100) => ({
  offsetXMm,
  offsetYMm,
  scaleXPercent,
  scaleYPercent,
});

test("a correction reads as the print dialogs show it", () => {
  const cases: [PrinterCorrection, string][] = [
    [NO_CORRECTION, "Sin corrección"],
    [c(1.2, -0.8), "Corrección: X +1,2 mm, Y −0,8 mm"],
    [c(0, 0.04), "Corrección: X 0,0 mm, Y 0,0 mm"],
    [c(-20, 20), "Corrección: X −20,0 mm, Y +20,0 mm"],
    [c(0, 0, 100.4, 99.6), "Corrección: X 0,0 mm, Y 0,0 mm; escala X 100,4 %, Y 99,6 %"],
  ];
  for (const [correction, text] of cases) assert.equal(correctionText(correction), text);
});

test("stored corrections are read by printer; unreadable or out-of-limit ones are dropped", () => {
  const stored = JSON.stringify({
    Oficina: c(1.2, -0.8),
    Depósito: { offsetXMm: -20, scaleYPercent: 105 },
    Lejos: c(20.1, 0),
    Chica: c(0, 0, 94.9),
    Texto: "nada",
  });
  assert.deepEqual(readCorrections(stored), {
    Oficina: c(1.2, -0.8),
    Depósito: c(-20, 0, 100, 105),
  });
  for (const junk of [null, "", "{", "[]", "3"]) assert.deepEqual(readCorrections(junk), {});
  assert.equal(withinLimits(c(0, 0, Number.NaN)), false);
});

/** Where a printer lands a point meant for `mm`: scaled about the paper's corner, then moved. */
interface Printer {
  s: [number, number];
  o: [number, number];
}
const lands = (p: Printer, axis: 0 | 1, mm: number) => p.s[axis] * mm + p.o[axis];
/** Where the program sends a designed point under correction `k`. */
const sent = (k: PrinterCorrection, axis: 0 | 1, mm: number) =>
  axis === 0
    ? (k.scaleXPercent / 100) * mm + k.offsetXMm
    : (k.scaleYPercent / 100) * mm + k.offsetYMm;

test("the correction from a measured sheet puts every mark where the design has it", () => {
  const marks = calibrationMarks(210, 297);
  const printers: [string, Printer, PrinterCorrection][] = [
    ["shifted", { s: [1, 1], o: [1.7, -2.3] }, NO_CORRECTION],
    ["stretched", { s: [1.004, 0.993], o: [0, 0] }, NO_CORRECTION],
    ["both", { s: [0.996, 1.006], o: [-3.1, 0.9] }, NO_CORRECTION],
    // Measured again on a sheet printed with an earlier, partial correction.
    ["corrected before", { s: [1.003, 0.998], o: [2.4, -1.6] }, c(1.5, -1, 100.1, 100)],
  ];
  for (const [name, printer, inForce] of printers) {
    // What a person measures on the sheet printed with the correction in force.
    const measured = {
      crossXMm: lands(printer, 0, sent(inForce, 0, marks.crossXMm)),
      crossYMm: lands(printer, 1, sent(inForce, 1, marks.crossYMm)),
      rulerXLengthMm:
        lands(printer, 0, sent(inForce, 0, marks.rulerXStartMm + marks.rulerXLengthMm)) -
        lands(printer, 0, sent(inForce, 0, marks.rulerXStartMm)),
      rulerYLengthMm:
        lands(printer, 1, sent(inForce, 1, marks.rulerYStartMm + marks.rulerYLengthMm)) -
        lands(printer, 1, sent(inForce, 1, marks.rulerYStartMm)),
    };
    const fixed = correctionFromMeasure(inForce, marks, measured);
    assert.ok(fixed && withinLimits(fixed), name);
    // Marks all over the page now land within the fields' rounding of their place.
    for (const mm of [0, 20, 105, 148, 200, 290]) {
      for (const axis of [0, 1] as const) {
        const at = lands(printer, axis, sent(fixed, axis, mm));
        assert.ok(Math.abs(at - mm) <= 0.35, `${name}: ${mm} mm on axis ${axis} lands at ${at}`);
      }
    }
  }
  assert.equal(
    correctionFromMeasure(NO_CORRECTION, marks, {
      crossXMm: 105,
      crossYMm: 148,
      rulerXLengthMm: 0,
      rulerYLengthMm: 270,
    }),
    null,
    "a ruler measured as nothing gives no correction",
  );
});

test("a sheet measured exactly as designed asks for no correction", () => {
  const marks = calibrationMarks(100, 150);
  const fixed = correctionFromMeasure(NO_CORRECTION, marks, {
    crossXMm: marks.crossXMm,
    crossYMm: marks.crossYMm,
    rulerXLengthMm: marks.rulerXLengthMm,
    rulerYLengthMm: marks.rulerYLengthMm,
  });
  assert.deepEqual(fixed, NO_CORRECTION);
});

test("the calibration sheet draws its rulers and cross where its marks say, on the page", () => {
  const px = 96 / 25.4;
  for (const [w, h] of [
    [210, 297],
    [297, 210],
    [62, 29],
  ]) {
    const marks = calibrationMarks(w, h);
    assert.ok(marks.rulerXStartMm + marks.rulerXLengthMm <= w, `${w}×${h}: ruler fits across`);
    assert.ok(marks.rulerYStartMm + marks.rulerYLengthMm <= h, `${w}×${h}: ruler fits down`);
    const sheet = calibrationSheet(w, h);
    const rects = sheet.items.flatMap((item) => (item.kind === "rects" ? [item.rects] : []))[0];
    const boxes: number[][] = [];
    for (let i = 0; i < rects.length; i += 4) boxes.push(rects.slice(i, i + 4).map((v) => v / px));
    // The cross: a long thin bar each way, centred on its mark.
    const across = boxes.find(
      (b) => b[2] > 8 && b[3] < 0.3 && Math.abs(b[1] + b[3] / 2 - marks.crossYMm) < 1e-6,
    );
    const down = boxes.find(
      (b) => b[3] > 8 && b[2] < 0.3 && Math.abs(b[0] + b[2] / 2 - marks.crossXMm) < 1e-6,
    );
    assert.ok(across && Math.abs(across[0] + across[2] / 2 - marks.crossXMm) < 1e-6, `${w}×${h}`);
    assert.ok(down && Math.abs(down[1] + down[3] / 2 - marks.crossYMm) < 1e-6, `${w}×${h}`);
    // One tick per millimetre of each ruler, both ends included.
    const ticksAcross = boxes.filter((b) => b[1] === marks.rulerXAtMm && b[2] < 0.3 && b[3] >= 1.5);
    assert.equal(ticksAcross.length, marks.rulerXLengthMm + 1, `${w}×${h}`);
    const first = ticksAcross[0];
    const last = ticksAcross[ticksAcross.length - 1];
    assert.ok(Math.abs(last[0] - first[0] - marks.rulerXLengthMm) < 1e-6);
  }
});
