// Turns the bytes of a CSV file or a workbook into rows of cell texts, with papaparse and SheetJS.
// Loaded only by the import worker, or lazily by the page when no worker can start.
import Papa from "papaparse";
import { read, utils } from "@e965/xlsx";
import { wrapLibraryError } from "../library-words.ts";
import type { ImportKind } from "./rules.ts";
import { RowTable, type ColumnChoice } from "./table.ts";

/** Characters of CSV text parsed between two yields, so that a long file never blocks for long. */
export const CSV_CHUNK_CHARS = 256 * 1024;

/**
 * The text of a CSV file. UTF-8 when the bytes are valid UTF-8 or start with its byte-order mark
 * (the mark dropped); UTF-16 when they start with its byte-order mark; otherwise Windows-1252, the encoding spreadsheet
 * programs write in Spanish locales, so that "Impresión" keeps its accent.
 */
export function decodeCsvBytes(bytes: Uint8Array): string {
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) {
    return new TextDecoder("utf-16le").decode(bytes);
  }
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) {
    return new TextDecoder("utf-16be").decode(bytes);
  }
  // A UTF-8 byte-order mark is the file's own word for its encoding, even if a byte is damaged.
  if (bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    return new TextDecoder("utf-8").decode(bytes);
  }
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder("windows-1252").decode(bytes);
  }
}

/**
 * Where a piece of CSV text of about `size` characters from `start` may end: just after a line feed
 * that is not inside a quoted field (an even number of quote marks before it; a quote mark inside a
 * quoted field is written twice). The end of the text when there is none.
 */
export function csvPieceEnd(text: string, start: number, size: number): number {
  const end = rowEndAfter(text, start, size);
  return end < 0 ? text.length : end;
}

/** As `csvPieceEnd`, but -1 when the text holds no such line feed. */
function rowEndAfter(text: string, start: number, size: number): number {
  const QUOTE = 0x22;
  const LINE_FEED = 0x0a;
  const from = Math.min(text.length, start + size);
  let quotes = 0;
  for (let i = start; i < from; i++) if (text.charCodeAt(i) === QUOTE) quotes++;
  for (let i = from; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) quotes++;
    else if (c === LINE_FEED && quotes % 2 === 0) return i + 1;
  }
  return -1;
}

/**
 * The end of the piece of `text` from `start` that `csvPieceEnd` gives, or -1 when the text read
 * so far cannot tell it yet (it ends before that line feed, and more text is to come).
 */
function knownPieceEnd(text: string, start: number, size: number, final: boolean): number {
  if (final) return csvPieceEnd(text, start, size);
  return start + size >= text.length ? -1 : rowEndAfter(text, start, size);
}

/**
 * Parses CSV text given a part at a time, into rows of cell texts: the delimiter is detected, lines
 * that are entirely empty are skipped, no row is taken as a header. The text is parsed a piece of
 * whole rows at a time, each kept compactly as it comes: the parser's own chunking kept every
 * chunk's rows around until the end in the script engine, several times the file. The delimiter
 * and line break are found once, in the text's first rows, and hold for every piece. Only the text
 * of a row not yet whole is kept between parts, so the file's whole text is never held at once.
 */
class CsvParser {
  private pending = "";
  private settings: Pick<Papa.ParseConfig, "delimiter" | "newline"> | null = null;

  constructor(
    readonly rows: RowTable,
    private readonly chunkChars: number,
  ) {}

  /** Parses what of `text` (following the parts before) makes whole pieces; keeps the rest. */
  add(text: string, final = false): void {
    const pending = this.pending + text;
    this.pending = "";
    if (!this.settings) {
      const end = knownPieceEnd(pending, 0, CSV_CHUNK_CHARS, final);
      if (end < 0) {
        this.pending = pending;
        return;
      }
      const first = Papa.parse<string[]>(pending.slice(0, end), {
        skipEmptyLines: true,
        preview: 1,
      });
      this.settings = {
        delimiter: first.meta.delimiter,
        newline: first.meta.linebreak as Papa.ParseConfig["newline"],
      };
    }
    let start = 0;
    while (start < pending.length) {
      const end = knownPieceEnd(pending, start, this.chunkChars, final);
      if (end < 0) break;
      const piece = Papa.parse<string[]>(pending.slice(start, end), {
        skipEmptyLines: true,
        ...this.settings,
      });
      this.rows.add(piece.data);
      start = end;
    }
    this.pending = pending.slice(start);
  }

  /** Parses the last row, when the text does not end with a line break. */
  finish(): RowTable {
    this.add("", true);
    return this.rows;
  }
}

/** Lets the page or the engine run something else between two pieces of a long file. */
const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Parses CSV text into rows of cell texts, as `CsvParser` does, yielding between pieces. */
export async function parseCsvText(text: string, chunkChars = CSV_CHUNK_CHARS): Promise<RowTable> {
  const parser = new CsvParser(new RowTable(), chunkChars);
  for (let start = 0; start < text.length; start += chunkChars) {
    parser.add(text.slice(start, start + chunkChars));
    await pause();
  }
  return parser.finish();
}

/** Where the bytes of a data file come from: a piece at a time, so they are never all held. */
export interface ByteSource {
  readonly size: number;
  /**
   * The bytes from `start` up to `end`; fewer only when the file has become shorter. They may be
   * overwritten by the next read.
   */
  read(start: number, end: number): Uint8Array | Promise<Uint8Array>;
}

/** Bytes already in memory as a source. */
export function bytesSource(bytes: Uint8Array): ByteSource {
  return { size: bytes.length, read: (start, end) => bytes.subarray(start, end) };
}

/** A file chosen on the page (or any blob) as a source, read a slice at a time. */
export function blobSource(blob: Blob): ByteSource {
  return {
    size: blob.size,
    read: async (start, end) => new Uint8Array(await blob.slice(start, end).arrayBuffer()),
  };
}

/** Bytes of a CSV file decoded between two pieces of parsing. */
export const CSV_READ_BYTES = 1024 * 1024;

type CsvEncoding = "utf-8" | "utf-16le" | "utf-16be" | "windows-1252";

/** One way of decoding a file: its encoding, the byte-order mark skipped, and whether bad bytes end it. */
interface CsvDecoding {
  encoding: CsvEncoding;
  skip: number;
  fatal: boolean;
}

/** The decodings to try in turn, as `decodeCsvBytes` decides from the file's first bytes. */
function csvDecodings(head: Uint8Array): CsvDecoding[] {
  if (head[0] === 0xff && head[1] === 0xfe)
    return [{ encoding: "utf-16le", skip: 2, fatal: false }];
  if (head[0] === 0xfe && head[1] === 0xff)
    return [{ encoding: "utf-16be", skip: 2, fatal: false }];
  if (head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf) {
    return [{ encoding: "utf-8", skip: 3, fatal: false }];
  }
  return [
    { encoding: "utf-8", skip: 0, fatal: true },
    { encoding: "windows-1252", skip: 0, fatal: false },
  ];
}

/**
 * How many of a piece's bytes decode to the same text alone as within the whole file: the piece is
 * cut before a character that continues past it. UTF-8 is cut before the last byte that starts a
 * character (a byte that is not a continuation byte always does, in a valid file or not); UTF-16
 * after a whole code unit, and before a high surrogate whose pair may follow.
 */
export function decodablePieceLength(piece: Uint8Array, encoding: CsvEncoding): number {
  const n = piece.length;
  if (encoding === "utf-8") {
    for (let i = n - 1; i >= Math.max(0, n - 4); i--) {
      if ((piece[i] & 0xc0) !== 0x80) return i;
    }
    return n;
  }
  if (encoding === "windows-1252") return n;
  const whole = n - (n % 2);
  if (whole < 2) return whole;
  const high = encoding === "utf-16le" ? piece[whole - 1] : piece[whole - 2];
  return high >= 0xd8 && high <= 0xdb ? whole - 2 : whole;
}

/**
 * Why a CSV file is refused whose text holds a NUL: a picture, a PDF or a workbook renamed .csv.
 * Text files never hold one, and every binary format does, so such a file is not imported as lines
 * of garbage.
 */
export const NOT_TEXT = "no es un archivo de texto";

/** What stops a fatal decoding: the next one is tried from the start. */
class WrongEncoding extends Error {}

/** The rows of a CSV file read with one decoding, `readBytes` at a time. */
async function readCsvAs(
  source: ByteSource,
  decoding: CsvDecoding,
  columns: ColumnChoice | undefined,
  readBytes: number,
): Promise<RowTable> {
  // The mark is skipped above: one that begins a later piece is a character of the text. (Only
  // the Unicode encodings have a mark; Node's Windows-1252 decoder would drop a lone "ÿ" for one.)
  const decoder = new TextDecoder(decoding.encoding, {
    fatal: decoding.fatal,
    ignoreBOM: decoding.encoding !== "windows-1252",
  });
  const parser = new CsvParser(new RowTable([], 0, columns), CSV_CHUNK_CHARS);
  let at = decoding.skip;
  let wanted = readBytes;
  while (at < source.size) {
    const piece = await source.read(at, Math.min(source.size, at + wanted));
    if (piece.length === 0) break;
    const last = at + piece.length >= source.size;
    const length = last ? piece.length : decodablePieceLength(piece, decoding.encoding);
    // A piece too short to hold one whole character is read again, longer.
    wanted = length === 0 ? wanted * 2 : readBytes;
    if (length === 0) continue;
    let text: string;
    try {
      text = decoder.decode(piece.subarray(0, length));
    } catch (error) {
      if (decoding.fatal) throw new WrongEncoding();
      throw error;
    }
    if (text.includes("\u0000")) throw new Error(NOT_TEXT);
    parser.add(text);
    at += length;
    await pause();
  }
  return parser.finish();
}

/**
 * The rows of a CSV file, read `readBytes` at a time: decoded as `decodeCsvBytes` decodes the whole
 * file, and refused when its text holds a NUL.
 */
export async function readCsvRows(
  source: ByteSource,
  columns?: ColumnChoice,
  readBytes = CSV_READ_BYTES,
): Promise<RowTable> {
  const head = await source.read(0, Math.min(source.size, 3));
  for (const decoding of csvDecodings(head)) {
    try {
      return await readCsvAs(source, decoding, columns, readBytes);
    } catch (error) {
      if (!(error instanceof WrongEncoding)) throw error;
    }
  }
  throw new Error(NOT_TEXT); // not reached: the last decoding is never fatal
}

const ZIP_SIGNATURE = [0x50, 0x4b];
const CFB_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

function startsWith(bytes: Uint8Array, signature: readonly number[]): boolean {
  return signature.every((b, i) => bytes[i] === b);
}

/**
 * Whether the bytes can be a workbook: a ZIP package (XLSX), a compound file (XLS), an old BIFF
 * stream, or an XML/HTML spreadsheet. The reader would otherwise take any text as a one-sheet
 * book, and a text file renamed .xlsx must be refused, not imported.
 */
export function looksLikeWorkbook(bytes: Uint8Array): boolean {
  if (startsWith(bytes, ZIP_SIGNATURE) || startsWith(bytes, CFB_SIGNATURE)) return true;
  if (bytes[0] === 0x09 && [0x00, 0x02, 0x04, 0x08].includes(bytes[1])) return true;
  let i = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  while (i < bytes.length && i < 1024 && [0x20, 0x09, 0x0a, 0x0d].includes(bytes[i])) i++;
  return bytes[i] === 0x3c;
}

export const NOT_A_WORKBOOK = "el archivo no es un libro XLSX ni XLS";

/**
 * The rows of the first sheet of a workbook, each cell as the text the spreadsheet displays
 * (so "0001" keeps its zeros and dates read as shown); an empty cell is the empty text and
 * entirely empty rows are left out, as with CSV.
 */
export function readWorkbookRows(bytes: Uint8Array): string[][] {
  if (!looksLikeWorkbook(bytes)) throw new Error(NOT_A_WORKBOOK);
  try {
    const book = read(bytes, {
      type: "array",
      dense: true,
      sheets: 0,
      cellFormula: false,
      cellHTML: false,
    });
    const first = book.SheetNames[0];
    const sheet = first === undefined ? undefined : book.Sheets[first];
    if (!sheet) return [];
    return utils.sheet_to_json<string[]>(sheet, {
      header: 1,
      raw: false,
      defval: "",
      blankrows: false,
    });
  } catch (error) {
    throw new Error(workbookFailureText(error));
  }
}

/** What the user reads when the workbook reader fails; the reader's own words follow. */
export function workbookFailureText(error: unknown): string {
  const words = error instanceof Error ? error.message : String(error);
  const sentence = /password|encrypt/i.test(words)
    ? WORKBOOK_PROTECTED
    : "el libro está dañado o incompleto";
  return wrapLibraryError(sentence, words);
}

export const WORKBOOK_PROTECTED = "el libro está protegido con contraseña";

/**
 * Reads the rows of a file of one of the import's kinds. `columns`, when given, says from the first
 * row which columns to keep: the others' cells are not kept (they read as empty).
 */
export async function readRows(
  file: Uint8Array | ByteSource,
  kind: ImportKind,
  columns?: ColumnChoice,
): Promise<RowTable> {
  const source = file instanceof Uint8Array ? bytesSource(file) : file;
  if (kind === "csv") return readCsvRows(source, columns);
  const bytes = await source.read(0, source.size);
  return RowTable.of(readWorkbookRows(bytes), columns);
}
