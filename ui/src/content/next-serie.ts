// The next-series action: a copy of a numbering label that carries on where its series ends.
import type { Label } from "../document/label.ts";
import { appendLabels, nextLabelId, selectLabelId, setRepeat } from "../document/changes.ts";
import { doc, findLabel } from "../document/state.ts";
import { setInfo } from "../editing/screen.ts";
import { undoable } from "../editing/undo.ts";
import { expose } from "../expose.ts";
import { seriesAsPrinted } from "../repeat/sheet-repeat.ts";
import { getNumberText, nextSeriesName, nextSeriesRange, nextSeriesStatus } from "./values.ts";

/** Adds a copy of the label with `id` that runs the following series, selected and 20 px further on. */
export function nextSerie(id: number): void {
  const source = findLabel(id);
  if (!source) return;
  // On a repeated page the series ends where the run does, not at the label's own "Hasta".
  const range = nextSeriesRange(seriesAsPrinted(source, doc.repeat));
  undoable(() => {
    // A deep copy, so the new label shares no nested value (or stored extra field) with its source.
    const copy = JSON.parse(JSON.stringify(source)) as Label;
    copy.id = nextLabelId();
    copy.from = range.start;
    copy.to = range.end;
    copy.x = (Number(source.x) || 0) + 20;
    copy.y = (Number(source.y) || 0) + 20;
    copy.name = nextSeriesName(source.name, range, {
      type: String(source.type),
      sourceId: source.id,
      copyId: copy.id,
    });
    appendLabels([copy]);
    // A copy of a label of the ticket is part of the ticket, so it prints the range it previews.
    const r = doc.repeat;
    if (r?.labelIds?.includes(source.id)) {
      setRepeat({ ...r, labelIds: [...r.labelIds, copy.id] });
    }
    selectLabelId(copy.id);
  });
  setInfo(nextSeriesStatus(range));
}

expose({ nextSerie, getNumberText });
