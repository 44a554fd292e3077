// The project record: the one serialised form of the document (files, exports, cloud, backup copy).
import type { Label } from "./label.ts";
import { largestLabelId } from "./label.ts";
import { readRepeat, type SheetRepeat } from "../repeat/sheet-repeat.ts";
import { DEFAULT_CANVAS_H, DEFAULT_CANVAS_W, DEFAULT_PROJECT_NAME } from "./start.ts";

export const PROJECT_RECORD_VERSION = 2;

/** The record as written; the key order here is the order in the JSON text. */
export interface ProjectRecord {
  v: number;
  name: string;
  labels: readonly Label[];
  canvasW: number;
  canvasH: number;
  bgDataURL: string | null;
  ts: number;
  /** The repeat of one ticket across the sheet; absent (not null) when the page does not repeat. */
  repeat?: SheetRepeat;
}

/** What a record puts into the document once read, with the fall-backs applied. */
export interface LoadedDocument {
  labels: Label[];
  labelCounter: number;
  canvasW: number;
  canvasH: number;
  name: string;
  /** The background data URL, from `bgDataURL` or the older `bgData`; null without one. */
  bgSource: string | null;
  /** The repeat of one ticket across the sheet, or null. */
  repeat: SheetRepeat | null;
}

/** A record that cannot become the document; the message is meant for the user. */
export class ProjectRecordError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ProjectRecordError";
  }
}

/** Builds the record of a document, with its keys in the order the files carry them. */
export function buildProjectRecord(
  d: {
    currentProjectName: string;
    labels: readonly Label[];
    canvasW: number;
    canvasH: number;
    bgDataURL: string | null;
    repeat?: SheetRepeat | null;
  },
  ts: number,
): ProjectRecord {
  const record: ProjectRecord = {
    v: PROJECT_RECORD_VERSION,
    name: d.currentProjectName,
    labels: d.labels,
    canvasW: d.canvasW,
    canvasH: d.canvasH,
    bgDataURL: d.bgDataURL,
    ts,
  };
  // Last and only when there is one: a page that does not repeat keeps the record it always had.
  if (d.repeat) record.repeat = d.repeat;
  return record;
}

/** Compact JSON text of a record (no spaces or line breaks). */
export function serializeProjectRecord(record: ProjectRecord): string {
  return JSON.stringify(record);
}

/**
 * Most labels a design may hold. Loading 10,000 labels takes a few seconds of drawing while the page
 * stays responsive; past this, every redraw of the whole design, every undo checkpoint and every
 * autosave grow beyond what a sheet of labels needs.
 */
export const MAX_LABELS = 20_000;

function isNonEmptyString(v: unknown): v is string {
  return typeof v === "string" && v !== "";
}

/**
 * Reads a parsed record into what the document will hold. Everything is checked before anything is
 * replaced, so a record that cannot be loaded leaves the open document as it was. Labels are taken
 * as they are: readers apply their own fall-backs for missing fields.
 */
export function readProjectRecord(proj: unknown): LoadedDocument {
  if (proj === null || typeof proj !== "object" || Array.isArray(proj)) {
    throw new ProjectRecordError("el contenido no es un proyecto de Velumo");
  }
  const r = proj as Record<string, unknown>;
  if (r.labels !== undefined && r.labels !== null && !Array.isArray(r.labels)) {
    throw new ProjectRecordError("el proyecto no tiene una lista de etiquetas válida");
  }
  const labels = Array.isArray(r.labels) ? (r.labels as Label[]) : [];
  if (labels.length > MAX_LABELS) {
    const count = (n: number) => n.toLocaleString("es-AR");
    throw new ProjectRecordError(
      `el proyecto tiene ${count(labels.length)} etiquetas y el máximo es ${count(MAX_LABELS)}`,
    );
  }
  if (labels.some((lb) => lb === null || typeof lb !== "object" || Array.isArray(lb))) {
    throw new ProjectRecordError("el proyecto tiene etiquetas que no se pueden leer");
  }
  const bgSource = isNonEmptyString(r.bgDataURL)
    ? r.bgDataURL
    : isNonEmptyString(r.bgData)
      ? r.bgData
      : null;
  return {
    labels,
    labelCounter: largestLabelId(labels),
    canvasW: pageSize(r.canvasW, DEFAULT_CANVAS_W),
    canvasH: pageSize(r.canvasH, DEFAULT_CANVAS_H),
    name: isNonEmptyString(r.name) ? r.name : DEFAULT_PROJECT_NAME,
    bgSource,
    repeat: readRepeat(r.repeat),
  };
}

/** A stored page size, or the fall-back when it is missing, zero or cannot be a page size. */
function pageSize(v: unknown, fallback: number): number {
  const n = typeof v === "number" ? v : typeof v === "string" ? parseFloat(v) : NaN;
  return Number.isFinite(n) && n > 0 ? n : fallback;
}
