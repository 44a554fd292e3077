// Values of a print run, the ranges it takes, and the texts shown while its pages are prepared.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  EMPTY_RANGE_ALERT,
  TOO_MANY_SHEETS_ALERT,
  printProgress,
  printRangeProblem,
  printedText,
  readPrintRun,
  startText,
} from "../../../src/output/print-rules.ts";

const fields = { from: "1", to: "100", copies: "1", printBg: "1" };

test("the dialog's fields read with their substitutions", () => {
  const cases: [Partial<typeof fields>, Partial<ReturnType<typeof readPrintRun>>][] = [
    [{}, { firstSheet: 1, lastSheet: 100, copies: 1, withBackground: true, totalPages: 100 }],
    [
      { from: "", to: "", copies: "" },
      { firstSheet: 1, lastSheet: 100, copies: 1 },
    ],
    [
      { from: "0", to: "0", copies: "0" },
      { firstSheet: 1, lastSheet: 100, copies: 1 },
    ],
    [
      { from: "abc", to: "x", copies: "—" },
      { firstSheet: 1, lastSheet: 100, copies: 1 },
    ],
    [
      { from: "3.9", to: "7.2", copies: "2.5" },
      { firstSheet: 3, lastSheet: 7, copies: 2 },
    ],
    [{ from: "1", to: "2", copies: "3" }, { totalPages: 6 }],
    // Outside the bounds the fields offer, values are taken as typed.
    [{ copies: "25" }, { copies: 25, totalPages: 2500 }],
    [{ printBg: "0" }, { withBackground: false }],
    // A range that ends before it starts gives no page, and says so.
    [{ from: "5", to: "2" }, { totalPages: 0 }],
    [{ copies: "-2" }, { copies: -2, totalPages: 0 }],
  ];
  for (const [typed, expected] of cases) {
    const run = readPrintRun({ ...fields, ...typed });
    for (const [key, value] of Object.entries(expected)) {
      assert.equal(run[key as keyof typeof run], value, `${JSON.stringify(typed)} → ${key}`);
    }
  }
});

test("a run with no page, or with more sheets than one run takes, is refused with its reason", () => {
  const cases: [Partial<typeof fields>, string | null][] = [
    [{}, null],
    [{ from: "5", to: "5" }, null],
    [{ from: "5", to: "4" }, EMPTY_RANGE_ALERT],
    [{ copies: "-1" }, EMPTY_RANGE_ALERT],
    [{ from: "1", to: "100000", copies: "20" }, null],
    [{ from: "1", to: "100001" }, TOO_MANY_SHEETS_ALERT],
  ];
  for (const [typed, problem] of cases) {
    assert.equal(
      printRangeProblem(readPrintRun({ ...fields, ...typed })),
      problem,
      JSON.stringify(typed),
    );
  }
});

test("progress counts pages, copies included, first while the printer is chosen, then while printing", () => {
  const run = readPrintRun({ ...fields, from: "1", to: "50", copies: "2" });
  assert.equal(startText(run.totalPages), "Generando 100 página(s)…");
  assert.deepEqual(printProgress(run, 25, "dialog"), {
    fraction: 0.5,
    text: "Elegí la impresora en el diálogo de impresión… (50 de 100 página(s) preparadas)",
  });
  assert.deepEqual(printProgress(run, 50, "printing"), {
    fraction: 1,
    text: "Generando página 100 / 100…",
  });
  assert.equal(printedText("Oficina", 100), "✓ 100 página(s) enviadas a Oficina");
  assert.equal(printedText("", 1), "✓ 1 página(s) enviadas a la impresora");
});
