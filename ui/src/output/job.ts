// The job an output run starts with, as the host's output engine reads it; the sheets that follow
// are `SheetLayout`s (layout-items.ts). host/src/output/README.md describes both, and
// tests/fixtures/jobs holds examples the designer's tests and the host's tests both read.
import {
  JPEG_QUALITY,
  targetKind,
  zipSafeName,
  type ExportFormat,
  type ExportRun,
} from "./export-rules.ts";
import { drawScale } from "./raster-rules.ts";

export type { LayoutItem, SheetLayout } from "./layout-items.ts";

/** The page background: none, a picture, or a page (from 1) of a PDF document the job carries. */
export type BackgroundSpec =
  null | { kind: "picture"; id: string } | { kind: "pdf"; id: string; page: number };

/** The page of a run: its size in page px and in mm. */
export interface JobPage {
  pageWidthPx: number;
  pageHeightPx: number;
  pageWidthMm: number;
  pageHeightMm: number;
}

/** What every job tells of its page: size, pictures by id (data URLs), background, sheet count. */
export interface PageJob extends JobPage {
  pictures: Record<string, string>;
  background: BackgroundSpec;
  sheetCount: number;
}

/** An export's job: the page, and the file's format and how its pictures are made. */
export interface ExportJob extends PageJob {
  format: ExportFormat;
  /** "zip": many images in one ZIP, each named by its layout's `entryName`. */
  container: "file" | "zip";
  /** The folder the ZIP's images go into. */
  zipFolder: string;
  dpi: number;
  /** Output pixels per page px of pictures of sheets. */
  scale: number;
  jpegQuality: number;
}

/** A print's job: the sheets as one vector PDF, which the host prints page by page. */
export interface PrintJob extends PageJob {
  format: "vector-pdf";
  container: "file";
}

/** The pictures a job carries, and the background picture's width in pixels (0 without one). */
export interface JobPictures {
  data: Record<string, string>;
  background: BackgroundSpec;
  backgroundWidthPx: number;
}

/** The page part of a job of `sheetCount` sheets. */
export function pageJob(page: JobPage, pictures: JobPictures, sheetCount: number): PageJob {
  return {
    pageWidthPx: page.pageWidthPx,
    pageHeightPx: page.pageHeightPx,
    pageWidthMm: page.pageWidthMm,
    pageHeightMm: page.pageHeightMm,
    pictures: pictures.data,
    background: pictures.background,
    sheetCount,
  };
}

/** The job of an export run. */
export function makeExportJob(run: ExportRun, page: JobPage, pictures: JobPictures): ExportJob {
  const hasBackground = pictures.background !== null;
  return {
    format: run.format,
    container: targetKind(run) === "zip" ? "zip" : "file",
    zipFolder: zipSafeName(run.projectName),
    ...pageJob(page, pictures, run.total),
    dpi: run.dpi,
    scale: drawScale(run.dpi, page.pageWidthPx, hasBackground, pictures.backgroundWidthPx),
    jpegQuality: JPEG_QUALITY,
  };
}

/** The job of a print run. */
export function makePrintJob(page: PageJob): PrintJob {
  return { ...page, format: "vector-pdf", container: "file" };
}
