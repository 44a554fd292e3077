// Reading CSV bytes and workbooks into rows of cell texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { CFB, utils, write, type WorkSheet } from "@e965/xlsx";
import {
  CSV_READ_BYTES,
  csvPieceEnd,
  decodeCsvBytes,
  NOT_A_WORKBOOK,
  NOT_TEXT,
  parseCsvText,
  readCsvRows,
  readRows,
  readWorkbookRows,
  type ByteSource,
} from "../../../src/import/readers.ts";
import { importedColumn, prepareRows, type RowList } from "../../../src/import/rules.ts";

/** Every row of a table read from a file, as a plain list. */
const listOf = (rows: RowList) => Array.from({ length: rows.length }, (_, i) => rows.at(i));

const utf8 = (text: string) => new TextEncoder().encode(text);
/** Windows-1252 bytes of Latin-1 text (the two agree on every character used here). */
const cp1252 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

function workbookBytes(sheet: WorkSheet, bookType: "xlsx" | "xls", extraSheet?: WorkSheet) {
  const book = utils.book_new();
  utils.book_append_sheet(book, sheet, "Datos");
  if (extraSheet) utils.book_append_sheet(book, extraSheet, "Otra");
  return new Uint8Array(write(book, { type: "array", bookType }) as ArrayBuffer);
}

test("CSV bytes decode as UTF-8, dropping a byte-order mark, else as Windows-1252", () => {
  const cases: [string, Uint8Array, string][] = [
    ["UTF-8", utf8("Impresión;Año\n"), "Impresión;Año\n"],
    ["UTF-8 with BOM", new Uint8Array([0xef, 0xbb, 0xbf, ...utf8("Código\n001")]), "Código\n001"],
    ["Windows-1252", cp1252("Impresión;Año\n"), "Impresión;Año\n"],
    [
      "UTF-8 with BOM and one damaged byte",
      new Uint8Array([0xef, 0xbb, 0xbf, 0x41, 0xff, 0x42]),
      "A\ufffdB",
    ],
    ["UTF-16LE with BOM", new Uint8Array([0xff, 0xfe, 0x41, 0x00, 0xf3, 0x00]), "Aó"],
  ];
  for (const [name, bytes, text] of cases) assert.equal(decodeCsvBytes(bytes), text, name);
});

test("CSV rows: delimiter detected, empty lines skipped, quoted line breaks kept in one cell", async () => {
  const cases: [string, string, string[][]][] = [
    ["one column with header", "Código\n001\n002\n", [["Código"], ["001"], ["002"]]],
    [
      "commas",
      "a,b\n1,2\n",
      [
        ["a", "b"],
        ["1", "2"],
      ],
    ],
    [
      "semicolons with decimal commas",
      "Nombre;Precio\nLápiz;1,50\nGoma;0,75\n",
      [
        ["Nombre", "Precio"],
        ["Lápiz", "1,50"],
        ["Goma", "0,75"],
      ],
    ],
    [
      "tabs",
      "x\ty\n1\t2\n",
      [
        ["x", "y"],
        ["1", "2"],
      ],
    ],
    ["CRLF and empty lines", "a\r\n\r\nb\r\n\r\n", [["a"], ["b"]]],
    [
      "quoted line break",
      'Texto\n"línea uno\nlínea dos"\notra\n',
      [["Texto"], ["línea uno\nlínea dos"], ["otra"]],
    ],
    ["spaces kept", "  uno  \n", [["  uno  "]]],
  ];
  for (const [name, text, rows] of cases) {
    assert.deepEqual(listOf(await parseCsvText(text)), rows, name);
  }
});

test("chunked CSV parsing loses no row at chunk boundaries, also inside quotes", async () => {
  const lines = Array.from({ length: 500 }, (_, i) => `${i};"valor\n${i}";fin`);
  const text = "n;v;f\n" + lines.join("\n") + "\n";
  const rows = listOf(await parseCsvText(text, 37));
  assert.equal(rows.length, 501);
  assert.deepEqual(rows[0], ["n", "v", "f"]);
  assert.deepEqual(rows[500], ["499", "valor\n499", "fin"]);
  assert.ok(rows.every((r) => r?.length === 3));
});

test("a Windows-1252 semicolon file from a Spanish spreadsheet reads correctly", async () => {
  const bytes = cp1252("Descripción;Cantidad\r\nImpresión;3\r\nCañón;0\r\n");
  assert.deepEqual(listOf(await readRows(bytes, "csv")), [
    ["Descripción", "Cantidad"],
    ["Impresión", "3"],
    ["Cañón", "0"],
  ]);
});

test("workbook cells come as displayed text: 0, FALSE, zero-padded numbers and dates", () => {
  const sheet = utils.aoa_to_sheet([
    ["Código", "Activo", "Cantidad", "Fecha"],
    [1, false, 0, new Date(Date.UTC(2024, 0, 15))],
    [2, true, 12.5, ""],
  ]);
  sheet["A2"].z = "0000";
  sheet["A3"].z = "0000";
  sheet["D2"].z = "dd/mm/yyyy";
  for (const bookType of ["xlsx", "xls"] as const) {
    const rows = readWorkbookRows(workbookBytes(sheet, bookType));
    assert.deepEqual(
      rows,
      [
        ["Código", "Activo", "Cantidad", "Fecha"],
        ["0001", "FALSE", "0", "15/01/2024"],
        ["0002", "TRUE", "12.5", ""],
      ],
      bookType,
    );
  }
});

test("only the first sheet is read; empty cells are empty texts and empty rows are skipped", () => {
  const first = utils.aoa_to_sheet([["Nombre", "Nota"], ["Ana"], [], ["", "x"]]);
  const second = utils.aoa_to_sheet([["otra hoja"]]);
  assert.deepEqual(readWorkbookRows(workbookBytes(first, "xlsx", second)), [
    ["Nombre", "Nota"],
    ["Ana", ""],
    ["", "x"],
  ]);
});

/** A compound file as Excel writes a password-protected workbook: its package is encrypted. */
function protectedWorkbook(): Uint8Array {
  const file = CFB.utils.cfb_new();
  CFB.utils.cfb_add(
    file,
    "/EncryptionInfo",
    new Uint8Array([4, 0, 4, 0, 0x40, ...Array(59).fill(0)]),
  );
  CFB.utils.cfb_add(file, "/EncryptedPackage", new Uint8Array(64));
  return new Uint8Array(CFB.write(file, { type: "array" }) as number[]);
}

test("a text file, a damaged package or a protected book is refused with a Spanish sentence", () => {
  const good = workbookBytes(utils.aoa_to_sheet([["a"], ["b"]]), "xlsx");
  // The reader's own English words may follow, in parentheses.
  const damaged = /^el libro está dañado o incompleto \(.+\)$/;
  const cases: [string, Uint8Array, RegExp][] = [
    ["text renamed .xlsx", utf8("hola\nmundo\n"), new RegExp(`^${NOT_A_WORKBOOK}$`)],
    ["empty file", new Uint8Array(0), new RegExp(`^${NOT_A_WORKBOOK}$`)],
    ["truncated package", good.slice(0, Math.floor(good.length / 2)), damaged],
    ["zip header only", new Uint8Array([0x50, 0x4b, 0x03, 0x04, 0, 0, 0, 0]), damaged],
    ["password-protected", protectedWorkbook(), /^el libro está protegido con contraseña \(.+\)$/],
  ];
  for (const [name, bytes, message] of cases) {
    assert.throws(
      () => readWorkbookRows(bytes),
      (e: Error) => message.test(e.message),
      name,
    );
  }
});

test("rows of different widths keep their own width, block after block", async () => {
  const text = "a;b;c\nd\n;;\ne;f\n";
  assert.deepEqual(listOf(await parseCsvText(text, 4)), [
    ["a", "b", "c"],
    ["d"],
    ["", "", ""],
    ["e", "f"],
  ]);
});

test("a file holding NUL bytes is no CSV: a picture renamed .csv is refused, not read as lines", async () => {
  const png = new Uint8Array([
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
  ]);
  const cases: [string, Uint8Array][] = [
    ["PNG header", png],
    ["text with one NUL", utf8("Nombre\nAna\u0000\nBeto\n")],
    ["Windows-1252 with a NUL", cp1252("Cañón\u0000;1\n")],
  ];
  for (const [name, bytes] of cases) {
    await assert.rejects(readRows(bytes, "csv"), new RegExp(`^Error: ${NOT_TEXT}$`), name);
  }
  // UTF-16 text is full of zero bytes and is still text.
  const utf16 = new Uint8Array([0xff, 0xfe, ...[..."Año\n1"].flatMap((c) => [c.charCodeAt(0), 0])]);
  assert.deepEqual(listOf(await readRows(utf16, "csv")), [["Año"], ["1"]]);
});

test("pieces of CSV text end only after a line feed outside quotes", async () => {
  const text = 'a;"uno\n""dos""\ntres"\nb;c\n"x\n";y\n';
  const cases: [number, number][] = [
    [1, 21], // inside the first quoted value: its row ends after "tres"
    [20, 21],
    [21, 25],
    [25, text.length], // inside the last quoted value
  ];
  for (const [size, end] of cases) {
    assert.equal(csvPieceEnd(text, 0, size), end, String(size));
  }
  for (const size of [1, 2, 5, 9, 30]) {
    assert.deepEqual(listOf(await parseCsvText(text, size)), [
      ["a", 'uno\n"dos"\ntres'],
      ["b", "c"],
      ["x\n", "y"],
    ]);
  }
});

/** A file as the reader takes it, noting each read's size. */
function pieceSource(bytes: Uint8Array, reads: number[] = []): ByteSource {
  return {
    size: bytes.length,
    read: (start, end) => {
      reads.push(end - start);
      return bytes.slice(start, end);
    },
  };
}

test("a file read a few bytes at a time gives the rows of the file read whole, in every encoding", async () => {
  const text =
    'Nombre;Nota\nPeña;"dos\nlíneas"\r\nEuro €;𝄞 clave\n\n\ufeffmarca;ok\nÚltima;sin salto';
  const utf16 = (bigEndian: boolean) => {
    const out: number[] = bigEndian ? [0xfe, 0xff] : [0xff, 0xfe];
    for (let i = 0; i < text.length; i++) {
      const u = text.charCodeAt(i);
      out.push(...(bigEndian ? [u >> 8, u & 0xff] : [u & 0xff, u >> 8]));
    }
    return new Uint8Array(out);
  };
  const latin = "Descripción;Año\r\nCañón;1\r\n";
  const cases: [string, Uint8Array][] = [
    ["UTF-8", utf8(text)],
    ["UTF-8 with BOM", new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(text)])],
    [
      "UTF-8 with BOM and a damaged byte",
      new Uint8Array([0xef, 0xbb, 0xbf, 0x41, 0xe2, 0x82, 0x0a, 0x42]),
    ],
    ["UTF-16LE", utf16(false)],
    ["UTF-16BE", utf16(true)],
    // Valid UTF-8 up to its last bytes: the whole file is then read as Windows-1252.
    ["Windows-1252", cp1252(latin + "x".repeat(40) + "\n€\u00ff\n")],
  ];
  for (const [name, bytes] of cases) {
    const whole = listOf(await parseCsvText(decodeCsvBytes(bytes)));
    for (const most of [1, 2, 3, 5, 7, 64]) {
      assert.deepEqual(
        listOf(await readCsvRows(pieceSource(bytes), undefined, most)),
        whole,
        `${name}, ${most}`,
      );
    }
  }
});

test("a CSV file is read a piece at a time, never its bytes all at once", async () => {
  const line = "0000001;Artículo número uno;42\n";
  const bytes = utf8(
    "Código;Nombre;Cantidad\n" + line.repeat(Math.ceil((3 * CSV_READ_BYTES) / line.length)),
  );
  const reads: number[] = [];
  const rows = await readRows(pieceSource(bytes, reads), "csv");
  assert.equal(rows.length, 1 + Math.ceil((3 * CSV_READ_BYTES) / line.length));
  assert.ok(reads.length > 3, `${reads.length} reads`);
  assert.ok(Math.max(...reads) <= CSV_READ_BYTES, `largest read ${Math.max(...reads)}`);
  // A NUL past the first piece still refuses the file.
  const late = new Uint8Array([...bytes, 0x00, 0x0a]);
  await assert.rejects(readRows(pieceSource(late), "csv"), new RegExp(`^Error: ${NOT_TEXT}$`));
});

test("a read keeping one column keeps the first row whole and only that column's cells", async () => {
  const bytes = utf8("Código;Nombre;Nota\n1;Ana;a\n2;Beto;b\n");
  const rows = await readRows(bytes, "csv", (first) => [first.indexOf("Nombre")]);
  assert.deepEqual(rows.at(0), ["Código", "Nombre", "Nota"]);
  assert.deepEqual(listOf(rows.withoutFirstRow()), [
    [undefined, "Ana", undefined],
    [undefined, "Beto", undefined],
  ]);
  const prepared = prepareRows(rows);
  assert.deepEqual(prepared.headers, ["Código", "Nombre", "Nota"]);
  assert.equal(importedColumn(prepared.data, 1, true).lines, "Ana\nBeto");
  assert.equal(importedColumn(prepared.data, 0).count, 0);
});
