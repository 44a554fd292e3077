// The rows of a data file, kept in about the room of the file itself: a list of rows, each a list
// of texts, takes ten to twenty times a file of short cells. Rows are held in blocks, each block as
// one text per column, its cells joined by a NUL (which a data file never holds: a CSV file with one
// is refused, and a spreadsheet cell's are dropped).
import { cellText, type Row, type RowList } from "./rules.ts";

/** A block of consecutive rows: `columns[c]` holds the cells of column c joined by NUL. */
export interface RowBlock {
  rows: number;
  columns: string[];
  /** Each row's own number of cells, when the rows are not all as wide as the block. */
  lengths?: number[];
}

const SEPARATOR = "\u0000";

/** A block of these rows. */
export function rowBlock(rows: readonly Row[]): RowBlock {
  let width = 0;
  let ragged = false;
  for (const row of rows) {
    width = Math.max(width, row.length);
    ragged ||= row.length !== rows[0].length;
  }
  const columns: string[] = [];
  for (let c = 0; c < width; c++) {
    const cells = new Array<string>(rows.length);
    for (let r = 0; r < rows.length; r++) {
      cells[r] = cellText(rows[r][c]).replaceAll(SEPARATOR, "");
    }
    columns.push(cells.join(SEPARATOR));
  }
  const block: RowBlock = { rows: rows.length, columns };
  if (ragged) block.lengths = rows.map((row) => row.length);
  return block;
}

export class RowTable implements RowList {
  private readonly blocks: RowBlock[];
  /** The row of the whole table that row 0 of this view is. */
  private readonly offset: number;
  private total: number;
  /** The last block read cell by cell, split into its cells. */
  private split: { block: number; cells: string[][] } | null = null;

  constructor(blocks: RowBlock[] = [], offset = 0) {
    this.blocks = blocks;
    this.offset = offset;
    this.total = blocks.reduce((n, b) => n + b.rows, 0);
  }

  static of(rows: readonly Row[]): RowTable {
    const table = new RowTable();
    table.add(rows);
    return table;
  }

  get length(): number {
    return this.total - this.offset;
  }

  add(rows: readonly Row[]): void {
    if (rows.length > 0) this.addBlock(rowBlock(rows));
  }

  addBlock(block: RowBlock): void {
    this.blocks.push(block);
    this.total += block.rows;
  }

  /** The blocks, for sending the table elsewhere whole. */
  allBlocks(): readonly RowBlock[] {
    return this.blocks;
  }

  /** The same rows without the first, sharing their blocks. */
  withoutFirstRow(): RowTable {
    return new RowTable(this.blocks, Math.min(this.offset + 1, this.total));
  }

  /** Row `index`, counted from the end when negative, as a list's `at` does. */
  at(index: number): Row | undefined {
    if (!Number.isInteger(index)) return undefined;
    if (index < 0) index += this.length;
    if (index < 0 || index >= this.length) return undefined;
    let row = index + this.offset;
    let block = 0;
    while (row >= this.blocks[block].rows) row -= this.blocks[block++].rows;
    if (this.split?.block !== block) {
      this.split = { block, cells: this.blocks[block].columns.map((c) => c.split(SEPARATOR)) };
    }
    const cells = this.split.cells.map((column) => column[row]);
    const length = this.blocks[block].lengths?.[row];
    return length === undefined ? cells : cells.slice(0, length);
  }

  /** Calls `visit` with each row's cell of `column`, in order ("" where a row has none). */
  forEachCell(column: number, visit: (text: string) => void): void {
    let skip = this.offset;
    for (const block of this.blocks) {
      if (skip >= block.rows) {
        skip -= block.rows;
        continue;
      }
      const text = block.columns[column];
      const cells = text === undefined ? null : text.split(SEPARATOR);
      for (let r = skip; r < block.rows; r++) visit(cells ? cells[r] : "");
      skip = 0;
    }
  }
}
