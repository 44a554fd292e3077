// The sheet layout of a repeated ticket: every copy at its slot with its ticket's value, labels
// outside the ticket once, crop marks on top, and the same sheets after a save and an open.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { createLabel } from "../../../src/document/label.ts";
import {
  buildProjectRecord,
  readProjectRecord,
  serializeProjectRecord,
  type LoadedDocument,
} from "../../../src/document/record.ts";
import { MM_TO_PX } from "../../../src/document/units.ts";
import type { LayoutItem, TextMeasure } from "../../../src/output/layout-items.ts";
import { sheetLayout, type LayoutEnvironment } from "../../../src/output/sheet-layout.ts";
import { repeatLayout } from "../../../src/repeat/copies-layout.ts";

const measure: TextMeasure = {
  width: (text, font) => text.length * font.sizePx * 0.5,
  metrics: (font) => ({ ascent: font.sizePx * 0.9, descent: font.sizePx * 0.2 }),
};
const env: LayoutEnvironment = { measure, picture: () => null };

/** Text runs with where they land on the page, groups' translations applied. */
function placedTexts(items: readonly LayoutItem[], dx = 0, dy = 0): [string, number, number][] {
  return items.flatMap((item): [string, number, number][] => {
    if (item.kind === "text") return [[item.text, item.x + dx, item.y + dy]];
    if (item.kind !== "group") return [];
    const t = item.transform ?? [1, 0, 0, 1, 0, 0];
    return placedTexts(item.items, dx + t[4], dy + t[5]);
  });
}

function layoutOf(loaded: LoadedDocument, sheetIndex: number) {
  const repeat = repeatLayout(loaded.repeat, loaded.canvasW, loaded.canvasH);
  return sheetLayout(
    { labels: loaded.labels, pxPerCm: 37.8, background: false, repeat },
    sheetIndex,
    env,
  );
}

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const example = () => readFileSync(join(uiDir, "..", "examples", "rifa-10-por-hoja.vlmox"), "utf8");

test("the raffle example lays out ten tickets per sheet, each at its slot with its stack's number", () => {
  const loaded = readProjectRecord(JSON.parse(example()));
  for (const [sheetIndex, first] of [
    [0, 1],
    [49, 50],
  ]) {
    const numbers = placedTexts(layoutOf(loaded, sheetIndex).items).filter(([t]) =>
      t.startsWith("Nº "),
    );
    assert.equal(numbers.length, 10);
    numbers.forEach(([text, x, y], slot) => {
      const ticket = String(first + slot * 50).padStart(4, "0");
      assert.equal(text, `Nº ${ticket}`);
      const col = slot % 2;
      const row = Math.floor(slot / 2);
      assert.ok(Math.abs(x - (26 + col * 105 * MM_TO_PX)) < 0.01, `x of slot ${slot}`);
      assert.ok(Math.abs(y - numbers[0][2] - row * 59.4 * MM_TO_PX) < 0.01, `y of slot ${slot}`);
    });
  }
});

test("labels outside the ticket are drawn once, with the sheet's own value", () => {
  const inTicket = { ...createLabel("num", 1), x: 10, y: 10 };
  const header = { ...createLabel("num", 2), x: 300, y: 1000, prefix: "Hoja " };
  const loaded = readProjectRecord({
    labels: [inTicket, header],
    repeat: {
      labelIds: [1],
      columns: 2,
      rows: 2,
      ticketWMm: 50,
      ticketHMm: 50,
      order: "orden",
      sheets: 9,
    },
  });
  const texts = placedTexts(layoutOf(loaded, 2).items).map(([t]) => t);
  assert.deepEqual(texts, ["009", "010", "011", "012", "Hoja 003"]);
});

test("crop marks are drawn last, as one hairline item, only when asked for", () => {
  const base = {
    labels: [createLabel("num", 1)],
    repeat: {
      columns: 2,
      rows: 2,
      ticketWMm: 90,
      ticketHMm: 50,
      offsetXMm: 10,
      offsetYMm: 20,
      sheets: 1,
    },
  };
  const without = layoutOf(readProjectRecord(base), 0).items;
  assert.ok(without.every((item) => item.kind !== "rects" || item.color !== "#000000"));
  const marked = layoutOf(
    readProjectRecord({ ...base, repeat: { ...base.repeat, cropMarks: true } }),
    0,
  ).items;
  const last = marked[marked.length - 1];
  assert.equal(last.kind, "rects");
  // Three cut lines each way (two columns and two rows side by side), each marked at both ends.
  assert.ok(last.kind === "rects" && last.rects.length === 12 * 4);
});

test("a project with a repeat, saved and opened again, gives the same sheets", () => {
  const first = readProjectRecord(JSON.parse(example()));
  const again = readProjectRecord(
    JSON.parse(
      serializeProjectRecord(
        buildProjectRecord(
          {
            currentProjectName: first.name,
            labels: first.labels,
            canvasW: first.canvasW,
            canvasH: first.canvasH,
            bgDataURL: null,
            repeat: first.repeat,
          },
          1,
        ),
      ),
    ),
  );
  for (const sheetIndex of [0, 17, 49]) {
    assert.deepEqual(
      layoutOf(again, sheetIndex),
      layoutOf(first, sheetIndex),
      `hoja ${sheetIndex + 1}`,
    );
  }
});
