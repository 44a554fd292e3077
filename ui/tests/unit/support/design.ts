// Puts a design in place through the store's own operations, as a load does: tests start from it
// with no undo history.
import type { BackgroundPicture, PdfSource } from "../../../src/document/change-record.ts";
import { createLabel, type Label } from "../../../src/document/label.ts";
import type { SheetRepeat } from "../../../src/repeat/sheet-repeat.ts";
import {
  replaceLabelList,
  transact,
  writeBackground,
  writeLabelCounter,
  writePage,
  writePdf,
  writeProject,
  writeRepeat,
  writeSelection,
  writeStartValues,
} from "../../../src/document/store.ts";
// The history forgets its steps on a load: it must be listening.
import "../../../src/document/history.ts";

export interface Design {
  labels?: Label[];
  selectedId?: number | null;
  selection?: number[];
  labelCounter?: number;
  canvasW?: number;
  canvasH?: number;
  background?: BackgroundPicture | null;
  pdf?: PdfSource;
  repeat?: SheetRepeat | null;
  name?: string;
  filePath?: string | null;
}

/** The start values: an empty A4 design named "Sin título", no file, no history. */
export function startOver(): void {
  transact(() => writeStartValues(), { cause: "new", step: "none" });
}

/** The start values with `design` put over them, as one load: no history. */
export function setUpDesign(design: Design): void {
  transact(
    () => {
      writeStartValues();
      if (design.labels) replaceLabelList(design.labels);
      if (design.labelCounter !== undefined) writeLabelCounter(design.labelCounter);
      if (design.canvasW !== undefined || design.canvasH !== undefined) {
        writePage(design.canvasW ?? 794, design.canvasH ?? 1123);
      }
      if (design.background !== undefined) writeBackground(design.background);
      if (design.pdf) writePdf(design.pdf);
      if (design.repeat !== undefined) writeRepeat(design.repeat);
      if (design.name !== undefined || design.filePath !== undefined) {
        writeProject({ name: design.name ?? "Sin título", filePath: design.filePath ?? null });
      }
      if (design.selectedId !== undefined) {
        const id = design.selectedId;
        writeSelection(id, design.selection ?? (id === null ? [] : [id]));
      }
    },
    { cause: "load", step: "none" },
  );
}

/** A new label of `type` with its defaults, and `fields` over them. */
export function label(type: string, id: number, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, id), ...fields } as Label;
}
