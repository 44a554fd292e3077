// The project record as compact JSON text, built from pieces kept per label and per background. A
// label record is never changed, only replaced, so its text stays right for as long as it lives: a
// write after a change serialises only what the change made, and a large design costs one join.
import type { BackgroundPicture } from "./change-record.ts";
import type { Label } from "./label.ts";
import { PROJECT_RECORD_VERSION } from "./record.ts";
import { background, labels, page, repeat } from "./store.ts";

const labelTexts = new WeakMap<Label, string>();
const backgroundTexts = new WeakMap<BackgroundPicture, string>();

/** A label's compact JSON text; kept for the label's frozen record. */
export function labelText(lb: Label): string {
  let text = labelTexts.get(lb);
  if (text === undefined) {
    text = JSON.stringify(lb);
    if (Object.isFrozen(lb)) labelTexts.set(lb, text);
  }
  return text;
}

function backgroundText(bg: BackgroundPicture | null): string {
  if (bg === null) return "null";
  let text = backgroundTexts.get(bg);
  if (text === undefined) {
    text = JSON.stringify(bg.dataURL);
    backgroundTexts.set(bg, text);
  }
  return text;
}

/**
 * The record of the open design named `name`, as compact JSON: the same text as serialising
 * `getProjectData()` with that name, keys in the same order.
 */
export function projectRecordText(name: string, ts: number = Date.now()): string {
  const { canvasW, canvasH } = page();
  const parts = [
    `{"v":${PROJECT_RECORD_VERSION},"name":`,
    JSON.stringify(name),
    ',"labels":[',
    labels().map(labelText).join(","),
    '],"canvasW":',
    JSON.stringify(canvasW),
    ',"canvasH":',
    JSON.stringify(canvasH),
    ',"bgDataURL":',
    backgroundText(background()),
    ',"ts":',
    JSON.stringify(ts),
  ];
  const r = repeat();
  // Last and only when there is one, as the record object has it.
  if (r) parts.push(',"repeat":', JSON.stringify(r));
  parts.push("}");
  return parts.join("");
}
