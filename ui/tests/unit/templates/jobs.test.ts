// The ready-made numbered jobs of the gallery: each a whole design that opens like a project file,
// repeats its ticket on an A4 sheet that holds it, numbers every copy and prints what it promises.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  copiesPerSheet,
  labelValueInSlot,
  repeatsLabel,
  runSeries,
  ticketBoxesPx,
} from "../../../src/repeat/sheet-repeat.ts";
import { hasSeries } from "../../../src/content/values.ts";
import { readProjectRecord } from "../../../src/document/record.ts";
import { gridProblem } from "../../../src/repeat/rules.ts";
import { NUMBERED_JOBS, findNumberedJob } from "../../../src/templates/jobs.ts";

test("the gallery offers the four numbered jobs in order", () => {
  assert.deepEqual(
    NUMBERED_JOBS.map((j) => j.name),
    [
      "Rifa 10 por hoja",
      "Entradas numeradas 4 por hoja",
      "Etiquetas 3 × 8 con código de barras",
      "Talonario de facturas 2 por hoja",
    ],
  );
  assert.equal(findNumberedJob("rifa-10")?.name, "Rifa 10 por hoja");
  assert.equal(findNumberedJob("no-existe"), undefined);
});

// [id, copies a sheet, order, sheets, last number, symbol type or null]
const promised: [string, number, string, number, number, string | null][] = [
  ["rifa-10", 10, "cortar-apilar", 10, 100, "qr"],
  ["entradas-4", 4, "cortar-apilar", 50, 200, "qr"],
  ["etiquetas-3x8", 24, "orden", 10, 240, "barcode"],
  ["facturas-2", 2, "cortar-apilar", 50, 100, null],
];

test("each job is an A4 record with its repeat, a number and a code where it fits", () => {
  for (const [id, copies, order, sheets, last, symbol] of promised) {
    const job = findNumberedJob(id)!;
    const loaded = readProjectRecord(JSON.parse(JSON.stringify(job.record())));
    assert.deepEqual([loaded.canvasW, loaded.canvasH, loaded.name], [794, 1123, job.name], id);
    const r = loaded.repeat!;
    assert.ok(r, id + " repeats");
    assert.deepEqual([copiesPerSheet(r), r.order, r.sheets], [copies, order, sheets], id);
    assert.equal(gridProblem(r, loaded.canvasW, loaded.canvasH), null, id + ": the grid fits A4");
    const selected = loaded.labels.find((lb) => lb.id === job.selectedLabelId);
    assert.ok(selected && hasSeries(selected), id + ": the numbered label is selected");
    assert.equal(runSeries(selected!, r).last, last, id + ": the run ends at the number's Hasta");
    const types = loaded.labels.map((lb) => lb.type);
    if (symbol) assert.ok(types.includes(symbol), id + " has a " + symbol);
    assert.ok(types.includes("statictext"), id + " has texts to write over");
    assert.equal(loaded.labelCounter, loaded.labels.length, id + ": new labels get new ids");
  }
});

test("every label of a job lies inside its first ticket", () => {
  for (const job of NUMBERED_JOBS) {
    const record = job.record();
    const [x, y, w, h] = ticketBoxesPx(record.repeat!)[0];
    for (const lb of record.labels) {
      assert.ok(repeatsLabel(record.repeat!, lb));
      assert.ok(
        lb.x >= x && lb.x < x + w && lb.y >= y && lb.y < y + h,
        `${job.id}: ${lb.name} at ${lb.x}, ${lb.y}`,
      );
    }
  }
});

test("stub and ticket of a raffle or an entrance share their number on every copy", () => {
  for (const id of ["rifa-10", "entradas-4"]) {
    const record = findNumberedJob(id)!.record();
    const r = record.repeat!;
    const numbers = record.labels.filter((lb) => lb.type === "num");
    const qr = record.labels.find((lb) => lb.type === "qr")!;
    assert.equal(numbers.length, 2, id);
    for (const [sheet, slot] of [
      [0, 0],
      [0, copiesPerSheet(r) - 1],
      [r.sheets - 1, 1],
    ]) {
      const [stub, ticket] = numbers.map((lb) => labelValueInSlot(lb, r, sheet, slot));
      const digits = ticket.replace(/\D/g, "");
      assert.equal(stub.replace(/\D/g, ""), digits, `${id}, hoja ${sheet + 1}, boleto ${slot}`);
      assert.ok(labelValueInSlot(qr, r, sheet, slot).endsWith("-" + digits), id);
    }
  }
});
