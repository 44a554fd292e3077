// Turns the bytes of a CSV file or a workbook into rows of cell texts, with papaparse and SheetJS.
// Loaded only by the import worker, or lazily by the page when no worker can start.
import Papa from "papaparse";
import { read, utils } from "@e965/xlsx";
import { wrapLibraryError } from "../library-words.ts";
import type { ImportKind } from "./rules.ts";
import { RowTable } from "./table.ts";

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
  return text.length;
}

/**
 * Parses CSV text into rows of cell texts: the delimiter is detected, lines that are entirely empty
 * are skipped, no row is taken as a header. The text is parsed a piece of whole rows at a time, each
 * kept compactly as it comes, yielding between pieces: the parser's own chunking kept every
 * chunk's rows around until the end in the script engine, several times the file. The delimiter
 * and line break are found once, in the text's first rows, and hold for every piece.
 */
export function parseCsvText(text: string, chunkChars = CSV_CHUNK_CHARS): Promise<RowTable> {
  return new Promise((resolve, reject) => {
    const rows = new RowTable();
    const first = Papa.parse<string[]>(text.slice(0, csvPieceEnd(text, 0, CSV_CHUNK_CHARS)), {
      skipEmptyLines: true,
      preview: 1,
    });
    const delimiter = first.meta.delimiter;
    const newline = first.meta.linebreak as Papa.ParseConfig["newline"];
    let start = 0;
    const next = () => {
      try {
        if (start >= text.length) {
          resolve(rows);
          return;
        }
        const end = csvPieceEnd(text, start, chunkChars);
        const piece = Papa.parse<string[]>(text.slice(start, end), {
          skipEmptyLines: true,
          delimiter,
          newline,
        });
        rows.add(piece.data);
        start = end;
        setTimeout(next, 0);
      } catch (error) {
        reject(error);
      }
    };
    next();
  });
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

/** Why a CSV file is refused whose text holds a NUL: a picture, a PDF or a workbook renamed .csv. */
export const NOT_TEXT = "no es un archivo de texto";

/**
 * The text of a CSV file, refused when it is no text at all: text files never hold a NUL, and every
 * binary format does, so a file renamed .csv is not imported as lines of garbage.
 */
export function csvText(bytes: Uint8Array): string {
  const text = decodeCsvBytes(bytes);
  if (text.includes("\u0000")) throw new Error(NOT_TEXT);
  return text;
}

/** Reads the rows of a file of one of the import's kinds. */
export async function readRows(bytes: Uint8Array, kind: ImportKind): Promise<RowTable> {
  if (kind === "csv") return parseCsvText(csvText(bytes));
  return RowTable.of(readWorkbookRows(bytes));
}
