// How long a repeated page's run is, set from where a series ends: under a repeat the run, not a
// label's own "Hasta", decides how many values every series prints.
import { runSeries, runTicketsText, sheetsToReach } from "./sheet-repeat.ts";
import { hasSeries } from "../content/values.ts";
import { setLabelField, setRepeat, transact } from "../document/changes.ts";
import { doc, findLabel } from "../document/state.ts";
import { setStatusInfo } from "../shell/status.ts";

/**
 * Gives every series of the page the end its run prints, so that a record read without the repeat
 * (or after it is removed) holds the ranges that were printed.
 */
export function keepSeriesEndsWithRun(): void {
  const r = doc.repeat;
  if (!r) return;
  for (const lb of doc.labels) {
    if (!hasSeries(lb)) continue;
    const last = runSeries(lb, r).last;
    if (lb.to !== last) setLabelField(lb.id, "to", last);
  }
}

/**
 * The series of the label with `id` should end at `to`: on a repeated page the run takes the
 * sheets that reach it (the last sheet filled up), and every series ends where the run does.
 */
export function setRunEnd(id: number, to: number): void {
  const lb = findLabel(id);
  if (!lb) return;
  const r = doc.repeat;
  if (!r) return setLabelField(id, "to", to);
  const sheets = sheetsToReach(lb, r, to);
  transact(() => {
    if (sheets !== r.sheets) setRepeat({ ...r, sheets });
    keepSeriesEndsWithRun();
  });
  if (sheets !== r.sheets) setStatusInfo(`Repetición: ${runTicketsText(r, sheets)}`);
}
