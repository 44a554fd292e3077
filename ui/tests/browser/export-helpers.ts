// Helpers of the export tests: loading a design, sheet and screen pixels, and ink measurements.
import type { App } from "./harness.ts";
import { createLabel, type Label } from "../../src/document/label.ts";

export function label(type: string, id: number, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, id), ...fields };
}

/** Replaces the document by a design of these labels on a page of w × h page px, without background. */
export async function loadDesign(
  app: App,
  labels: Label[],
  options: { name?: string; canvasW?: number; canvasH?: number } = {},
): Promise<void> {
  await app.page.evaluate(
    async ({ labels, name, canvasW, canvasH }) => {
      const w = window as unknown as { applyProjectData(p: unknown): Promise<void> };
      await w.applyProjectData({ v: 2, name, labels, canvasW, canvasH, bgDataURL: null, ts: "" });
    },
    {
      labels,
      name: options.name ?? "Rifa",
      canvasW: options.canvasW ?? 794,
      canvasH: options.canvasH ?? 1123,
    },
  );
}

/** Grey levels (0 black … 255 white) of a picture at one pixel per page px, with its size. */
export interface Gray {
  width: number;
  height: number;
  /** Red, green and blue per pixel, as the page read them. */
  rgb: Uint8Array;
}

/** A rectangle in page px. */
export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Page-side: RGB bytes of a canvas as base64. */
const READ_CANVAS = `(canvas) => {
  const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const rgb = new Uint8Array((bytes.length / 4) * 3);
  for (let i = 0, j = 0; i < bytes.length; i += 4, j += 3) {
    rgb[j] = bytes[i]; rgb[j + 1] = bytes[i + 1]; rgb[j + 2] = bytes[i + 2];
  }
  let text = "";
  for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
  return { width: canvas.width, height: canvas.height, base64: btoa(text) };
}`;

function fromPage(p: { width: number; height: number; base64: string }): Gray {
  return { width: p.width, height: p.height, rgb: new Uint8Array(Buffer.from(p.base64, "base64")) };
}

/**
 * Sheet `sheetIndex` as the export draws it, at `dpi`, brought back to one pixel per page px so that
 * it can be laid over the screen; also the size of the full-resolution sheet.
 */
export async function exportSheet(
  app: App,
  sheetIndex = 0,
  dpi = 300,
): Promise<Gray & { outputWidth: number; outputHeight: number }> {
  const p = await app.page.evaluate(
    async ({ sheetIndex, dpi, read }) => {
      const w = window as unknown as {
        renderSheetToCanvas(i: number, bg: boolean, dpi: number): Promise<HTMLCanvasElement>;
        canvasW: number;
        canvasH: number;
      };
      const sheet = await w.renderSheetToCanvas(sheetIndex, true, dpi);
      const small = document.createElement("canvas");
      small.width = Math.round(w.canvasW);
      small.height = Math.round(w.canvasH);
      const ctx = small.getContext("2d")!;
      ctx.imageSmoothingQuality = "high";
      ctx.drawImage(sheet, 0, 0, small.width, small.height);
      const out = (0, eval)(read)(small);
      return { ...out, outputWidth: sheet.width, outputHeight: sheet.height };
    },
    { sheetIndex, dpi, read: READ_CANVAS },
  );
  return { ...fromPage(p), outputWidth: p.outputWidth, outputHeight: p.outputHeight };
}

/**
 * The page as the design surface shows it, at zoom 1 and one pixel per page px, with the editing
 * frames of the labels made invisible so that only what the design draws remains.
 */
export async function screenPage(app: App): Promise<Gray> {
  await app.page.evaluate(async () => {
    const w = window as unknown as { setZoom(z: number): void; selectedId: number | null };
    w.selectedId = null;
    w.setZoom(1);
    if (!document.getElementById("test-no-frames")) {
      const style = document.createElement("style");
      style.id = "test-no-frames";
      style.textContent =
        ".label-tag,.label-tag.selected,.label-tag:hover{outline-color:transparent!important;" +
        "border-color:transparent!important;box-shadow:none!important}" +
        ".resize-handle{display:none!important}";
      document.head.appendChild(style);
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  const png = await app.page.locator("#canvas-wrapper").screenshot({ animations: "disabled" });
  const p = await app.page.evaluate(
    async ({ data, read }) => {
      const img = new Image();
      img.src = "data:image/png;base64," + data;
      await img.decode();
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      canvas.getContext("2d")!.drawImage(img, 0, 0);
      return (0, eval)(read)(canvas);
    },
    { data: png.toString("base64"), read: READ_CANVAS },
  );
  return fromPage(p);
}

export type InkTest = (r: number, g: number, b: number) => boolean;
export const dark: InkTest = (r, g, b) => r + g + b < 3 * 128;
export const red: InkTest = (r, g, b) => r > 180 && g < 90 && b < 90;

/** The smallest box holding every pixel that passes `ink` inside `within`, or null when none does. */
export function inkBox(p: Gray, ink: InkTest, within?: Box): Box | null {
  const area = within ?? { left: 0, top: 0, right: p.width, bottom: p.height };
  let box: Box | null = null;
  for (let y = Math.max(0, area.top); y < Math.min(p.height, area.bottom); y++) {
    for (let x = Math.max(0, area.left); x < Math.min(p.width, area.right); x++) {
      const i = (y * p.width + x) * 3;
      if (!ink(p.rgb[i], p.rgb[i + 1], p.rgb[i + 2])) continue;
      if (!box) box = { left: x, top: y, right: x + 1, bottom: y + 1 };
      else {
        box.left = Math.min(box.left, x);
        box.top = Math.min(box.top, y);
        box.right = Math.max(box.right, x + 1);
        box.bottom = Math.max(box.bottom, y + 1);
      }
    }
  }
  return box;
}

/** The runs of rows that hold ink inside `within`, as [first row, row after the last]. */
export function inkRows(p: Gray, ink: InkTest, within: Box): [number, number][] {
  const rows: [number, number][] = [];
  for (let y = within.top; y < within.bottom; y++) {
    let any = false;
    for (let x = within.left; x < within.right && !any; x++) {
      const i = (y * p.width + x) * 3;
      any = ink(p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]);
    }
    const last = rows[rows.length - 1];
    if (any && last && last[1] === y) last[1] = y + 1;
    else if (any) rows.push([y, y + 1]);
  }
  return rows;
}

/** Asserts helper: two numbers within `tolerance` of each other. */
export function near(actual: number, expected: number, tolerance: number): boolean {
  return Math.abs(actual - expected) <= tolerance;
}
