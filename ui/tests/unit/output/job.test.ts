// The job and the sheet layouts the designer sends the host, against the examples the host's tests
// read too (tests/fixtures/jobs): what the designer builds is what the host is tested to take.
import { test } from "node:test";
import assert from "node:assert/strict";
import fixtures from "../../../../tests/fixtures/jobs/jobs.json";
import outputRules from "../../../../output-rules.json";
import { createLabel, type Label } from "../../../src/document/label.ts";
import { pxToMm } from "../../../src/document/units.ts";
import { EXPORT_FORMATS, readExportRun, targetKind } from "../../../src/output/export-rules.ts";
import { makeExportJob, makePrintJob, pageJob } from "../../../src/output/job.ts";
import type { TextMeasure } from "../../../src/output/layout-items.ts";
import { sheetLayout } from "../../../src/output/sheet-layout.ts";

const PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4zwAEIOI/EAAAHu8F+0huP94AAAAASUVORK5CYII=";
const page = {
  pageWidthPx: 794,
  pageHeightPx: 1123,
  pageWidthMm: pxToMm(794),
  pageHeightMm: pxToMm(1123),
};

/** The one fixture whose name starts with `start`, which the designer builds. */
function fixture<T extends { name: string; builtBy?: string }>(
  list: readonly T[],
  start: string,
): T {
  const found = list.filter((entry) => entry.name.startsWith(start));
  assert.equal(found.length, 1, start);
  assert.equal(found[0].builtBy, "designer", start);
  return found[0];
}

test("the export dialog's job of a ZIP of PNG images is the fixture's", () => {
  const run = readExportRun({
    format: "png",
    from: "1",
    to: "3",
    bg: "true",
    scale: "300",
    projectName: "Rifa/2026",
  });
  const job = makeExportJob(run, page, {
    data: { p1: PNG, bg: PNG },
    background: { kind: "picture", id: "bg" },
    backgroundWidthPx: 3000,
  });
  assert.deepEqual(job, fixture(fixtures.jobs, "export: PNG").job);
});

test("a print's job is the fixture's: a vector PDF file of the page and its sheets", () => {
  const job = makePrintJob(pageJob(page, { data: {}, background: null, backgroundWidthPx: 0 }, 2));
  assert.deepEqual(job, fixture(fixtures.jobs, "print:").job);
});

test("the layout of a sheet with a rectangle and a number is the fixture's", () => {
  const measure: TextMeasure = {
    width: (text, font) => text.length * font.sizePx * 0.5,
    metrics: (font) => ({ ascent: font.sizePx * 0.9, descent: font.sizePx * 0.2 }),
  };
  const label = (type: string, fields: Partial<Label>): Label => ({
    ...createLabel(type, 1),
    ...fields,
  });
  const labels = [
    label("rect", { x: 40, y: 60, filled: true, fill: "#ffee00", color: "#202020" }),
    label("num", { x: 300, y: 500, from: 7, digits: 4, fontSize: 30, color: "#aa0000" }),
  ];
  const layout = sheetLayout({ labels, pxPerCm: 40, background: true, repeat: null }, 4, {
    measure,
    picture: () => null,
  });
  assert.deepEqual([layout], fixture(fixtures.layouts, "designer:").sheets);
});

test("the fixture's jobs ask for formats the designer offers, and the unknown one is refused", () => {
  for (const { name, job, refused } of fixtures.jobs as {
    name: string;
    job: unknown;
    refused?: string;
  }[]) {
    if (typeof job !== "object" || job === null) continue;
    const format = (job as { format: string }).format;
    const offered = (EXPORT_FORMATS as readonly string[]).includes(format);
    assert.equal(offered, !refused?.includes("formato desconocido"), name);
  }
});

test("every format writes files of the kinds the host's save dialog knows", () => {
  for (const format of EXPORT_FORMATS) {
    for (const total of [1, 2]) {
      assert.ok(outputRules.targetKinds.includes(targetKind({ format, total })), format);
    }
  }
});
