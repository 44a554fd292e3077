// What the export command's program has to work with: it runs in the host's own script engine, with
// no page, so the host gives it its files, its text measuring and its output engine through one
// object, `velumoCli`. This module also puts in the few standard objects the designer's code and
// its libraries use that a bare script engine lacks (text encoders, timers).
import type { FontSpec, TextMeasure } from "../output/layout-items.ts";
import { fontKey } from "../output/host-measure.ts";
import type { QrModules } from "../output/qr-modules.ts";

/** The host's side, installed before this program runs. Every call fails with an Error whose message is the host's description. */
export interface CliHost {
  /** The job as JSON text. */
  job(): string;
  /** A file's size in bytes. */
  fileSize(path: string): number;
  /** Fills `into` with a file's bytes from `start`; how many it read (fewer where the file ends). */
  readFileInto(path: string, start: number, into: Uint8Array): number;
  /** Runs one of the host's commands (`bridge/cli.ts`); `resolve` receives the result as JSON text. */
  invoke(
    command: string,
    argsJson: string,
    resolve: (json: string) => void,
    reject: (error: string) => void,
  ): void;
  measureWidth(
    family: string,
    sizePx: number,
    bold: boolean,
    italic: boolean,
    text: string,
  ): number;
  /** [ascent, descent] in page px. */
  measureMetrics(family: string, sizePx: number, bold: boolean, italic: boolean): number[];
  /**
   * Has the QR encoder's thread encode the texts (a JSON list); `resolve` receives them packed as
   * the encoder packs them (`qr-encoder.ts`).
   */
  encodeQr(
    textsJson: string,
    resolve: (packed: Uint8Array) => void,
    reject: (error: string) => void,
  ): void;
  /** [width, height] of a picture the output engine can draw, or null. */
  pictureSize(dataUrl: string): number[] | null;
  /** UTF-8 bytes of a text. */
  encodeUtf8(text: string): Uint8Array;
  /**
   * Text of bytes in one of the encodings the import reads; throws a TypeError when `fatal` and
   * they are not valid. A leading byte-order mark is dropped, or with `ignoreBOM` read as U+FEFF.
   */
  decodeText(bytes: Uint8Array, encoding: string, fatal: boolean, ignoreBOM: boolean): string;
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(id: number): void;
}

declare const velumoCli: CliHost;

export const cliHost: CliHost = velumoCli;

/**
 * The QR symbols of these texts by text, made on the host's QR thread; empty when that thread cannot
 * make them (the layout then makes each itself).
 */
export function encodeQrOnHost(texts: readonly string[]): Promise<Map<string, QrModules | null>> {
  const unique = [...new Set(texts)];
  return new Promise<Map<string, QrModules | null>>((resolve, reject) =>
    cliHost.encodeQr(
      JSON.stringify(unique),
      (packed) => {
        const symbols = new Map<string, QrModules | null>();
        let at = 0;
        for (const text of unique) {
          const size = (packed[at] << 8) | packed[at + 1];
          at += 2;
          symbols.set(
            text,
            size === 0 ? null : { size, data: packed.subarray(at, at + size * size) },
          );
          at += size * size;
        }
        resolve(symbols);
      },
      reject,
    ),
  ).catch(() => new Map());
}

/** Text measured by the host at once, each width asked for once per run. */
export function cliMeasure(): TextMeasure {
  const widths = new Map<string, number>();
  const metrics = new Map<string, { ascent: number; descent: number }>();
  return {
    width(text: string, font: FontSpec) {
      if (text === "" || !(font.sizePx > 0)) return 0;
      const key = `${fontKey(font)}\n${text}`;
      let width = widths.get(key);
      if (width === undefined) {
        width = cliHost.measureWidth(font.family, font.sizePx, font.bold, font.italic, text);
        widths.set(key, width);
      }
      return width;
    },
    metrics(font: FontSpec) {
      const key = fontKey(font);
      let known = metrics.get(key);
      if (!known) {
        const [ascent, descent] = cliHost.measureMetrics(
          font.family,
          font.sizePx,
          font.bold,
          font.italic,
        );
        known = { ascent, descent };
        metrics.set(key, known);
      }
      return known;
    },
  };
}

type Encoding = "utf-8" | "utf-16le" | "utf-16be" | "windows-1252";

function encodingName(label: string): Encoding {
  const name = label.trim().toLowerCase();
  if (name === "utf-8" || name === "utf8") return "utf-8";
  if (name === "utf-16le" || name === "utf-16") return "utf-16le";
  if (name === "utf-16be") return "utf-16be";
  if (name === "windows-1252" || name === "latin1" || name === "iso-8859-1") return "windows-1252";
  throw new RangeError(`codificación no disponible: ${label}`);
}

/** The standard decoder for the encodings the import reads; the host does the decoding. */
class HostTextDecoder {
  readonly encoding: Encoding;
  readonly fatal: boolean;
  readonly ignoreBOM: boolean;
  constructor(label = "utf-8", options: { fatal?: boolean; ignoreBOM?: boolean } = {}) {
    this.encoding = encodingName(label);
    this.fatal = Boolean(options.fatal);
    this.ignoreBOM = Boolean(options.ignoreBOM);
  }
  decode(input?: ArrayBuffer | ArrayBufferView): string {
    if (input === undefined) return "";
    const bytes =
      input instanceof Uint8Array
        ? input
        : ArrayBuffer.isView(input)
          ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength)
          : new Uint8Array(input);
    return cliHost.decodeText(bytes, this.encoding, this.fatal, this.ignoreBOM);
  }
}

class HostTextEncoder {
  readonly encoding = "utf-8";
  encode(text = ""): Uint8Array {
    return cliHost.encodeUtf8(String(text));
  }
}

const scope = globalThis as unknown as Record<string, unknown>;
scope.TextDecoder ??= HostTextDecoder;
scope.TextEncoder ??= HostTextEncoder;
scope.setTimeout ??= (callback: () => void, ms = 0) =>
  cliHost.setTimeout(callback, Number(ms) || 0);
scope.clearTimeout ??= (id: number) => cliHost.clearTimeout(id);
