// Writes the unattended run with the export dialog's own sheet run: same values, same layouts, same
// job, so the same file. Pictures are measured by the host's output engine, which draws them.
import type { Label } from "../document/label.ts";
import { setLabelField } from "../document/changes.ts";
import { doc } from "../document/state.ts";
import { pxPerCm, pxToMm } from "../document/units.ts";
import {
  cellText,
  importTargetKind,
  importedColumn,
  importedField,
  isBlank,
} from "../import/rules.ts";
import type { PreparedImport } from "../import/rules.ts";
import {
  NO_LABELS_ALERT,
  failureText,
  rangeAccepted,
  readExportRun,
  targetKind,
  type ExportRun,
} from "../output/export-rules.ts";
import { immediateLayout } from "../output/host-measure.ts";
import { repeatLayout } from "../repeat/copies-layout.ts";
import type { PictureRef } from "../output/sheet-layout.ts";
import {
  BACKGROUND_ID,
  labelPictureIds,
  writeSheetRun,
  type RunDesign,
  type RunHost,
  type RunPictures,
  undecodablePictureError,
} from "../output/sheet-run.ts";
import { invokeCli } from "../bridge/cli.ts";
import { cliHost, cliMeasure, encodeQrOnHost } from "./runtime.ts";
import {
  UnattendedError,
  columnForData,
  eachFileName,
  fileRowNumber,
  refusedRangeText,
  unreadableDataText,
  type EachSource,
  type ReportKind,
  type UnattendedJob,
} from "./rules.ts";

/** The engine's words for a file it cannot write (a missing folder, no permission, a full disk). */
const WRITE_FAILURE = /^No se pudo escribir /;

type Range = { firstSheet: number; lastSheet: number };

/**
 * The size the output engine reads a picture at, or null when it cannot draw it. The engine reads
 * every kind the system's picture loaders do; the dialog sends those other than PNG and JPEG drawn
 * again by the page as PNG, so a file with such a picture is the dialog's only as a picture.
 */
function pictureSize(src: string): { width: number; height: number } | null {
  const size = cliHost.pictureSize(src);
  return size ? { width: size[0], height: size[1] } : null;
}

/** The open document as a run takes it, with the box scale the window's page-size field gives. */
function designNow(): RunDesign {
  return {
    labels: doc.labels.map((lb) => ({ ...lb })),
    // The window's width field shows the page's width in whole millimetres once it opens a project.
    pxPerCm: pxPerCm(doc.canvasW, String(pxToMm(doc.canvasW))),
    repeat: repeatLayout(doc.repeat, doc.canvasW, doc.canvasH),
    pageWidthPx: doc.canvasW,
    pageHeightPx: doc.canvasH,
    pageWidthMm: pxToMm(doc.canvasW),
    pageHeightMm: pxToMm(doc.canvasH),
  };
}

/**
 * The run's pictures as the dialog sends them for a project just opened: the file's own bytes. A
 * picture that cannot be drawn stops the run before anything is written.
 */
function runPictures(labels: readonly Label[], includeBg: boolean): RunPictures {
  const data: Record<string, string> = {};
  const bySource = new Map<string, PictureRef>();
  for (const [src, id] of labelPictureIds(labels)) {
    const size = pictureSize(src);
    if (!size) {
      // As in the dialog: a picture that cannot be drawn stops the run, naming its label.
      throw undecodablePictureError(labels, src);
    }
    data[id] = src;
    bySource.set(src, { id, ...size });
  }
  const stored = doc.bgDataURL;
  const backgroundSize = stored ? pictureSize(stored) : null;
  if (!includeBg || !stored || !backgroundSize) {
    return { data, bySource, background: null, backgroundWidthPx: backgroundSize?.width ?? 0 };
  }
  data[BACKGROUND_ID] = stored;
  return {
    data,
    bySource,
    background: { kind: "picture", id: BACKGROUND_ID },
    backgroundWidthPx: backgroundSize.width,
  };
}

const cliRunHost = (): RunHost => ({
  invoke: invokeCli,
  layOut: immediateLayout(cliMeasure()),
  encodeQr: encodeQrOnHost,
});

/** The run the dialog would make of the job's choices, checked as the dialog checks it. */
function readRun(job: UnattendedJob, range: Range): ExportRun {
  // The dialog does not even open on a design without labels.
  if (doc.labels.length === 0) throw new UnattendedError("failed", NO_LABELS_ALERT);
  // The dialog's own reading of its fields, so a run means the same thing from either side.
  const run = readExportRun({
    format: job.format,
    from: String(range.firstSheet),
    to: String(range.lastSheet),
    bg: String(job.includeBackground),
    scale: String(job.dpi),
    projectName: doc.currentProjectName,
  });
  if (!rangeAccepted(run)) {
    throw new UnattendedError("range", refusedRangeText(run, job));
  }
  return run;
}

/** Writes one run of the open document into `target`; failures carry their kind. */
async function writeOne(run: ExportRun, target: string, host: RunHost): Promise<void> {
  const design = designNow();
  const pictures = runPictures(design.labels, run.includeBg);
  try {
    await writeSheetRun(run, target, design, pictures, host, {
      written: () => undefined, // the host counts the sheets its engine writes
      finishing: () => undefined,
      cancelled: () => false, // a signal ends the whole program; the engine drops the file
    });
  } catch (error) {
    const text = failureText(error);
    if (WRITE_FAILURE.test(text)) throw new UnattendedError("output", text);
    throw error;
  }
}

/** Exports sheets firstSheet to lastSheet of the open document into `target`. */
export async function writeUnattendedRun(
  job: UnattendedJob,
  target: string,
  range: Range,
  announce: (total: number) => Promise<unknown>,
): Promise<void> {
  const run = readRun(job, range);
  await announce(run.total);
  await writeOne(run, target, cliRunHost());
}

/** A label --each fills on every row, and the column it takes its value from. */
interface EachTarget {
  label: Label;
  column: number;
}

/** The labels named like a column of the file: each takes that column's value on every row. */
function eachTargets(labels: readonly Label[], prepared: PreparedImport, path: string) {
  const targets: EachTarget[] = [];
  for (const label of labels) {
    const column = prepared.headers.indexOf(String(label.name ?? ""));
    if (column >= 0 && importTargetKind(label) !== null) targets.push({ label, column });
  }
  if (targets.length === 0) {
    throw new UnattendedError(
      "label",
      `Ninguna etiqueta que recibe datos se llama como una columna de '${path}' (columnas: ${prepared.headers.join(", ")})`,
    );
  }
  return targets;
}

/** One failed row: its line for standard error, and the kind of its failure. */
interface RowFailure {
  kind: Exclude<ReportKind, "done">;
  message: string;
}

/**
 * One output per data row of the --each file, in its folder, named from the naming column: each
 * written whole or not at all, as a single run's file. Rows that fail are named and the others are
 * still written; the run fails when any row did.
 */
export async function writeEachRun(
  job: UnattendedJob,
  each: EachSource,
  prepared: PreparedImport,
  range: Range,
  announce: (total: number) => Promise<unknown>,
): Promise<void> {
  const naming = columnForData(prepared.headers, each.column, each.path);
  const targets = eachTargets(doc.labels, prepared, each.path);
  // A header alone would make no file, and a run that writes nothing must not look done.
  if (prepared.data.length === 0) {
    throw new UnattendedError("data", unreadableDataText(each.path, "no tiene filas de datos"));
  }
  const run = readRun(job, range);
  const kind = targetKind(run);
  await announce(run.total * prepared.data.length);
  const host = cliRunHost();
  /** The file names rows have taken, with the row that took each. */
  const taken = new Map<string, number>();
  const failures: RowFailure[] = [];
  for (let row = 0; row < prepared.data.length; row++) {
    const cells = prepared.data.at(row) ?? [];
    const where = `Fila ${fileRowNumber(row, prepared.hasHeader)} de '${each.path}'`;
    const fail = (kind: RowFailure["kind"], why: string) =>
      failures.push({ kind, message: `${where}: ${why}` });
    const name = eachFileName(cellText(cells[naming]), kind);
    if (name === null) {
      fail("data", `la columna «${prepared.headers[naming]}» que nombra el archivo está vacía`);
      continue;
    }
    const earlier = taken.get(name);
    if (earlier !== undefined) {
      const first = fileRowNumber(earlier, prepared.hasHeader);
      fail("data", `el archivo '${name}' ya es el de la fila ${first}: el nombre se repite`);
      continue;
    }
    taken.set(name, row);
    const blank = targets.find(
      ({ label, column }) => label.type !== "text" && isBlank(cellText(cells[column])),
    );
    if (blank) {
      fail(
        "data",
        `la columna «${prepared.headers[blank.column]}» está vacía y la etiqueta «${blank.label.name}» necesita un valor`,
      );
      continue;
    }
    // Each row writes the same field of each target label, so the row before leaves nothing behind.
    for (const { label, column } of targets) {
      const change = importedField(label, importedColumn([[cells[column]]], 0));
      if (change) setLabelField(label.id, change.field, change.value);
    }
    try {
      await writeOne(run, `${job.target}/${name}`, host);
    } catch (error) {
      if (error instanceof UnattendedError) fail(error.kind, error.message);
      else fail("failed", "Error al exportar: " + failureText(error));
    }
  }
  if (failures.length > 0) {
    throw new UnattendedError(failures[0].kind, failures.map((f) => f.message).join("\n"));
  }
}
