// The project record as compact JSON text, built from pieces kept per label and per background. A
// label record is never changed, only replaced, so its text stays right for as long as it lives: a
// write after a change serialises only what the change made, and a large design costs one join.
import type { SheetRepeat } from "../repeat/sheet-repeat.ts";
import type { BackgroundPicture, PageSize } from "./change-record.ts";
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

/** The design as saved, at one moment: its records never change, so it stays as it was taken. */
export interface RecordSnapshot {
  readonly labels: readonly Label[];
  readonly page: PageSize;
  readonly background: BackgroundPicture | null;
  readonly repeat: SheetRepeat | null;
}

/** The open design as it is now, to be written now or part by part later. */
export function recordSnapshot(): RecordSnapshot {
  return { labels: labels(), page: page(), background: background(), repeat: repeat() };
}

/**
 * The record's text in pieces, in order: what comes before the labels, each label's text, what
 * comes after them. A label's text is made when its piece is asked for, so a writer that sends the
 * pieces as they come spreads the serialising of a large design over its sending.
 */
export function* recordPieces(
  snapshot: RecordSnapshot,
  name: string,
  ts: number,
): Generator<string> {
  yield `{"v":${PROJECT_RECORD_VERSION},"name":${JSON.stringify(name)},"labels":[`;
  let first = true;
  for (const lb of snapshot.labels) {
    yield first ? labelText(lb) : "," + labelText(lb);
    first = false;
  }
  const { canvasW, canvasH } = snapshot.page;
  let tail =
    `],"canvasW":${JSON.stringify(canvasW)},"canvasH":${JSON.stringify(canvasH)}` +
    `,"bgDataURL":${backgroundText(snapshot.background)},"ts":${JSON.stringify(ts)}`;
  // Last and only when there is one, as the record object has it.
  if (snapshot.repeat) tail += `,"repeat":${JSON.stringify(snapshot.repeat)}`;
  yield tail + "}";
}

/**
 * The record of the open design named `name`, as compact JSON: the same text as serialising
 * `getProjectData()` with that name, keys in the same order.
 */
export function projectRecordText(name: string, ts: number = Date.now()): string {
  return [...recordPieces(recordSnapshot(), name, ts)].join("");
}

/**
 * The open design's record as it is now, made into text only as it is read: for records so large
 * that joining them into one text would hold the page for longer than an edit may.
 */
export interface RecordSource {
  /** About how many characters the text holds (exactly, for the labels whose text is made). */
  readonly size: number;
  /** The text's pieces, in order; each call reads the same design from the start. */
  pieces(): Iterable<string>;
}

export function recordSource(name: string, ts: number = Date.now()): RecordSource {
  const snapshot = recordSnapshot();
  let size = snapshot.background?.dataURL?.length ?? 0;
  for (const lb of snapshot.labels) size += labelTexts.get(lb)?.length ?? textFieldsLength(lb);
  return { size, pieces: () => recordPieces(snapshot, name, ts) };
}

/** The length of a label's texts (its picture, its list), which make up nearly all of its record. */
function textFieldsLength(lb: Label): number {
  let n = 0;
  for (const value of Object.values(lb)) if (typeof value === "string") n += value.length;
  return n;
}
