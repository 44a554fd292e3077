// The rows of a data file, kept in about the room of the file itself: a list of rows, each a list
// of texts, takes ten to twenty times a file of short cells. Rows are held in blocks, each block as
// one text per column, its cells joined by a NUL (which a data file never holds: a CSV file with one
// is refused, and a spreadsheet cell's are dropped).
import { cellText, type Row, type RowList } from "./rules.ts";

/**
 * Which columns of a file to keep, chosen from its first row: their positions, or null for all. A
 * run that takes one column from a file need not hold the others.
 */
export type ColumnChoice = (firstRow: Row) => readonly number[] | null;

/**
 * A block of consecutive rows: `columns[c]` holds the cells of column c joined by NUL; a column not
 * kept is missing (its cells read as empty).
 */
export interface RowBlock {
  rows: number;
  columns: string[];
  /** Each row's own number of cells, when the rows are not all as wide as the block. */
  lengths?: number[];
}

const SEPARATOR = "\u0000";

/** A block of these rows, of only the columns in `keep` when it is given. */
export function rowBlock(rows: readonly Row[], keep: ReadonlySet<number> | null = null): RowBlock {
  let width = 0;
  let ragged = false;
  for (const row of rows) {
    width = Math.max(width, row.length);
    ragged ||= row.length !== rows[0].length;
  }
  const columns: string[] = [];
  columns.length = width;
  for (let c = 0; c < width; c++) {
    if (keep && !keep.has(c)) continue;
    const cells = new Array<string>(rows.length);
    for (let r = 0; r < rows.length; r++) {
      cells[r] = cellText(rows[r][c]).replaceAll(SEPARATOR, "");
    }
    columns[c] = cells.join(SEPARATOR);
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
  private split: { block: number; cells: (string[] | undefined)[] } | null = null;
  /** Chooses the columns kept, once the first row comes; what it chose. */
  private readonly choose: ColumnChoice | undefined;
  private keep: ReadonlySet<number> | null = null;
  /** The first row whole, when only some columns are kept: captions are read from it. */
  private head: Row | null = null;

  constructor(blocks: RowBlock[] = [], offset = 0, choose?: ColumnChoice) {
    this.blocks = blocks;
    this.offset = offset;
    this.total = blocks.reduce((n, b) => n + b.rows, 0);
    this.choose = choose;
  }

  /** A table of these rows; of only the columns `choose` picks from the first, when given. */
  static of(rows: readonly Row[], choose?: ColumnChoice): RowTable {
    const table = new RowTable([], 0, choose);
    table.add(rows);
    return table;
  }

  get length(): number {
    return this.total - this.offset;
  }

  add(rows: readonly Row[]): void {
    if (rows.length === 0) return;
    if (this.choose && this.total === 0) {
      const chosen = this.choose(rows[0]);
      this.keep = chosen ? new Set(chosen) : null;
      if (this.keep) this.head = rows[0];
    }
    this.addBlock(rowBlock(rows, this.keep));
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
    if (row === 0 && this.head) return this.head;
    let block = 0;
    while (row >= this.blocks[block].rows) row -= this.blocks[block++].rows;
    if (this.split?.block !== block) {
      const columns = this.blocks[block].columns;
      const cells = Array.from({ length: columns.length }, (_, c) => columns[c]?.split(SEPARATOR));
      this.split = { block, cells };
    }
    const cells = this.split.cells.map((column) => column?.[row]);
    const length = this.blocks[block].lengths?.[row];
    return length === undefined ? cells : cells.slice(0, length);
  }

  /**
   * Calls `visit` with each row's cell of `column`, in order ("" where a row has none). With
   * `release`, each block's cells are let go once visited: the rows are not to be read again.
   */
  forEachCell(column: number, visit: (text: string) => void, release = false): void {
    let skip = this.offset;
    for (let b = 0; b < this.blocks.length; b++) {
      const block = this.blocks[b];
      if (skip >= block.rows) {
        skip -= block.rows;
        continue;
      }
      const text = block.columns[column];
      const cells = text === undefined ? null : text.split(SEPARATOR);
      if (release) {
        this.blocks[b] = { rows: block.rows, columns: [] };
        this.split = null;
      }
      for (let r = skip; r < block.rows; r++) visit(cells ? cells[r] : "");
      skip = 0;
    }
  }
}
