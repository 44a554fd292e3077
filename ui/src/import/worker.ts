// The import worker: reads CSV files and workbooks off the page's thread and sends back their rows.
import { blobSource, readRows } from "./readers.ts";
import type { ImportKind } from "./rules.ts";
import type { RowBlock } from "./table.ts";

/** One file to read, as the page sends it. */
export interface ReadRequest {
  id: number;
  file: Blob;
  kind: ImportKind;
}

/**
 * The answer to one request: the rows in blocks, then the end; or the reader's message. Each block
 * is its own message, so that the page takes in a large file in short steps, not one long one.
 */
export type ReadReply =
  { id: number; block: RowBlock } | { id: number; done: true } | { id: number; error: string };

const scope = self as unknown as {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: MessageEvent<ReadRequest>) => void): void;
};

scope.addEventListener("message", async (event) => {
  const { id, file, kind } = event.data;
  let blocks: readonly RowBlock[];
  try {
    blocks = (await readRows(blobSource(file), kind)).allBlocks();
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    scope.postMessage({ id, error: message } satisfies ReadReply);
    return;
  }
  for (const block of blocks) scope.postMessage({ id, block } satisfies ReadReply);
  scope.postMessage({ id, done: true } satisfies ReadReply);
});

// Tells the page the worker's program has loaded, so that a worker that cannot start is told
// apart from a file that cannot be read.
scope.postMessage({ ready: true });
