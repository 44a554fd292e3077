// Barcode and QR pictures made in a real page: print and export forms decode back to their text.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import jsQR from "jsqr";
import { openApp, shutdown, type App } from "./harness.ts";
import { createLabel, type Label } from "../../src/document/label.ts";
import { decodeCode128 } from "./symbols-code128.ts";

let app: App;
before(async () => {
  app = await openApp();
});
after(async () => {
  await app.close();
  await shutdown();
});

function label(type: string, fields: Partial<Label> = {}): Label {
  return { ...createLabel(type, 1), ...fields };
}

type Pixels = { width: number; height: number; data: Uint8Array };
type PagePixels = { width: number; height: number; base64: string };

/** Pixels travel from the page as base64 text: far quicker than a list of numbers. */
function fromPage(p: PagePixels): Pixels {
  return {
    width: p.width,
    height: p.height,
    data: new Uint8Array(Buffer.from(p.base64, "base64")),
  };
}

/** Page-side helper source: RGBA bytes of a canvas as base64. */
const CANVAS_TO_BASE64 = `(canvas) => {
  const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { width: canvas.width, height: canvas.height, base64: btoa(text) };
}`;

/** Loads a picture (a data URL) in the page and returns its pixels at its own size, on white. */
async function picturePixels(url: string): Promise<Pixels> {
  const p = await app.page.evaluate(
    async ({ url, encode }) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const ctx = canvas.getContext("2d")!;
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.drawImage(img, 0, 0);
      return (0, eval)(encode)(canvas) as { width: number; height: number; base64: string };
    },
    { url, encode: CANVAS_TO_BASE64 },
  );
  return fromPage(p);
}

/**
 * Draws one label with the export form onto a white sheet scaled like an export at 300 DPI
 * (3.125 device pixels per page px) and returns the sheet's pixels.
 */
async function exportPixels(kind: "barcode" | "qr", text: string, lb: Label): Promise<Pixels> {
  const p = await app.page.evaluate(
    ({ kind, text, lb, encode }) => {
      const canvas = document.createElement("canvas");
      canvas.width = 1000;
      canvas.height = 600;
      const ctx = canvas.getContext("2d")!;
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.scale(3.125, 3.125);
      const w = window as unknown as Record<string, (...a: unknown[]) => void>;
      if (kind === "barcode") w.drawBarcodeOnCanvas(ctx, text, lb);
      else w.drawQROnCanvas(ctx, text, lb);
      return (0, eval)(encode)(canvas) as { width: number; height: number; base64: string };
    },
    { kind, text, lb, encode: CANVAS_TO_BASE64 },
  );
  return fromPage(p);
}

/** Red channel of one pixel row. */
function row(p: Pixels, y: number): number[] {
  const out: number[] = [];
  for (let x = 0; x < p.width; x++) out.push(p.data[(Math.round(y) * p.width + x) * 4]);
  return out;
}

function decodeQR(p: Pixels): string | null {
  return jsQR(new Uint8ClampedArray(p.data), p.width, p.height)?.data ?? null;
}

async function barcodeURL(text: string, lb: Label): Promise<string> {
  return app.page.evaluate(
    ({ text, lb }) =>
      (window as unknown as { getBarcodeDataURL(t: string, l: unknown): string }).getBarcodeDataURL(
        text,
        lb,
      ),
    { text, lb },
  );
}

async function qrURL(text: string, size: number): Promise<string> {
  return app.page.evaluate(
    ({ text, size }) =>
      (window as unknown as { getQRDataURL(t: string, s: number): Promise<string> }).getQRDataURL(
        text,
        size,
      ),
    { text, size },
  );
}

test("print-form barcodes decode back to their text", async () => {
  const cases: [string, Partial<Label>][] = [
    ["FAC-000123", {}],
    ["0", {}],
    ["Lote 7/A", { bcShowText: false }],
    ["98765432", { bcWidth: 3 }],
  ];
  for (const [text, fields] of cases) {
    const lb = label("barcode", fields);
    const url = await barcodeURL(text, lb);
    assert.ok(url.startsWith("data:image/svg+xml;charset=utf-8,"), url.slice(0, 40));
    const pixels = await picturePixels(url);
    // The bars run from the 4 px margin down 40 px; scan through their middle.
    const scan = row(pixels, 4 + 20);
    assert.equal(decodeCode128(scan), text);
    // Ten modules of white before the first bar and after the last, inside the picture.
    const module = fields.bcWidth ?? 2;
    assert.equal(
      scan.findIndex((v) => v < 128),
      10 * module,
      `${text}: left`,
    );
    assert.equal(
      [...scan].reverse().findIndex((v) => v < 128),
      10 * module,
      `${text}: right`,
    );
  }
});

test("an empty barcode text encodes 0, and an empty QR text a single space", async () => {
  const lb = label("barcode");
  assert.equal(decodeCode128(row(await picturePixels(await barcodeURL("", lb)), 24)), "0");
  assert.equal(decodeQR(await picturePixels(await qrURL("", 120))), " ");
});

test("print-form QR codes decode back to their text and are exactly qrSize square", async () => {
  const cases: [string, number][] = [
    ["Nro 001", 80],
    ["https://velumo.example/t?id=00042&x=ñandú", 200],
    ["007-{N}", 0],
  ];
  for (const [text, size] of cases) {
    const pixels = await picturePixels(await qrURL(text, size));
    assert.equal(pixels.width, size || 80, text);
    assert.equal(pixels.height, size || 80, text);
    assert.equal(decodeQR(pixels), text);
  }
});

test("QR pictures are made at once, without waiting on a timer", async () => {
  const seen = await app.page.evaluate(async () => {
    const realSetTimeout = window.setTimeout;
    let timers = 0;
    (window as unknown as { setTimeout: unknown }).setTimeout = (...args: unknown[]) => {
      timers++;
      return (realSetTimeout as (...a: unknown[]) => number)(...args);
    };
    try {
      const w = window as unknown as { getQRDataURL(t: string, s: number): Promise<string> };
      const urls = await Promise.all([w.getQRDataURL("A", 80), w.getQRDataURL("B", 80)]);
      return { timers, ok: urls.every((u) => u.startsWith("data:image/png;base64,")) };
    } finally {
      window.setTimeout = realSetTimeout;
    }
  });
  assert.deepEqual(seen, { timers: 0, ok: true });
});

test("a text the symbology or the encoder refuses gives an empty picture and leaves nothing behind", async () => {
  const before = await app.page.evaluate(() => document.body.querySelectorAll("*").length);
  assert.equal(await barcodeURL("ABC", label("barcode", { bcType: "EAN13" })), "");
  assert.equal(await barcodeURL("123", label("barcode", { bcType: "toString" })), "");
  assert.equal(await qrURL("x".repeat(3000), 80), "");
  const afterCount = await app.page.evaluate(() => document.body.querySelectorAll("*").length);
  assert.equal(afterCount, before);
});

test("zero bar sizes behave as 2 and 40, and only an explicit false hides the text", async () => {
  const defaults = await barcodeURL("123", label("barcode", { bcWidth: 2, bcHeight: 40 }));
  const zeros = await barcodeURL("123", label("barcode", { bcWidth: 0, bcHeight: 0 }));
  assert.equal(zeros, defaults);
  // Pictures made lately are reused, but never for another setting.
  const taller = await barcodeURL("123", label("barcode", { bcWidth: 2, bcHeight: 80 }));
  assert.notEqual(taller, defaults);
  assert.match(decodeURIComponent(taller), /height="(9\d|1\d\d)px"/);
  const markup = (url: string) => decodeURIComponent(url.slice(url.indexOf(",") + 1));
  const missing = { ...label("barcode") } as Partial<Label>;
  delete missing.bcShowText;
  assert.match(markup(await barcodeURL("123", missing as Label)), /<text[^>]*>123<\/text>/);
  assert.doesNotMatch(
    markup(await barcodeURL("123", label("barcode", { bcShowText: false }))),
    /<text/,
  );
  // Percent-encoded as a URI component: only letters, digits and - _ . ! ~ * ' ( ) stay as they are.
  assert.match(defaults.slice(defaults.indexOf(",") + 1), /^[A-Za-z0-9\-_.!~*'()%]+$/);
});

test("export-form symbols are drawn at the sheet's scale on white and decode back to their text", async () => {
  const bars = await exportPixels("barcode", "VLM-0042", label("barcode", { x: 10, y: 10 }));
  // Bars from page y 14 to 54; scan their middle at 3.125 device pixels per page px.
  assert.equal(decodeCode128(row(bars, 34 * 3.125)), "VLM-0042");
  // The symbol's white ground starts at the label's corner, and ten modules (20 page px) of it stand
  // before the first bar; every bar edge lies on a whole pixel, so the line holds no grey at all.
  const scan = row(bars, 34 * 3.125);
  assert.equal(
    scan.findIndex((v) => v < 128),
    Math.round((10 + 20) * 3.125),
  );
  assert.deepEqual(
    scan.filter((v) => v > 0 && v < 255),
    [],
  );

  const qr = await exportPixels("qr", "Nro 015", label("qr", { x: 10, y: 10, qrSize: 80 }));
  assert.equal(decodeQR(qr), "Nro 015");
});

test("an export-form barcode the symbology refuses is replaced by a red Barcode: line at the label", async () => {
  const p = await exportPixels(
    "barcode",
    "ABC",
    label("barcode", { x: 20, y: 30, bcType: "EAN13" }),
  );
  let red = 0;
  let black = 0;
  let top = Infinity;
  let left = Infinity;
  for (let y = 0; y < p.height; y++) {
    for (let x = 0; x < p.width; x++) {
      const at = (y * p.width + x) * 4;
      const [r, g, b] = [p.data[at], p.data[at + 1], p.data[at + 2]];
      if (r > 150 && g < 80 && b < 80) {
        red++;
        top = Math.min(top, y);
        left = Math.min(left, x);
      }
      if (r < 60 && g < 60 && b < 60) black++;
    }
  }
  assert.ok(red > 200, `red text drawn (${red} px)`);
  assert.equal(black, 0, "no bars");
  // Its baseline is 12 page px below y, so its capitals rise from about y + 4.
  assert.ok(left >= 20 * 3.125 - 1 && left < 24 * 3.125, `starts at x, got ${left / 3.125}`);
  assert.ok(top > 30 * 3.125 && top < 42 * 3.125, `below y, got ${top / 3.125}`);
});
