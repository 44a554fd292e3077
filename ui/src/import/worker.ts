// The import worker: reads CSV files and workbooks off the page's thread and sends back their rows.
import { readRows } from "./readers.ts";
import type { ImportKind } from "./rules.ts";

/** One file to read, as the page sends it. */
export interface ReadRequest {
  id: number;
  file: Blob;
  kind: ImportKind;
}

/**
 * The answer to one request: the rows in batches, then the end; or the reader's message. Each batch
 * is its own message, so that the page takes in a large file in short steps, not one long one.
 */
export type ReadReply =
  { id: number; rows: string[][] } | { id: number; done: true } | { id: number; error: string };

/** Cells per batch of rows sent to the page. */
const BATCH_CELLS = 10_000;

const scope = self as unknown as {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: MessageEvent<ReadRequest>) => void): void;
};

scope.addEventListener("message", async (event) => {
  const { id, file, kind } = event.data;
  let rows: string[][];
  try {
    rows = await readRows(new Uint8Array(await file.arrayBuffer()), kind);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    scope.postMessage({ id, error: message } satisfies ReadReply);
    return;
  }
  let start = 0;
  while (start < rows.length) {
    let end = start;
    let cells = 0;
    while (end < rows.length && (end === start || cells < BATCH_CELLS)) cells += rows[end++].length;
    scope.postMessage({ id, rows: rows.slice(start, end) } satisfies ReadReply);
    start = end;
  }
  scope.postMessage({ id, done: true } satisfies ReadReply);
});

// Tells the page the worker's program has loaded, so that a worker that cannot start is told
// apart from a file that cannot be read.
scope.postMessage({ ready: true });
