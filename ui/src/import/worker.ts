// The import worker: reads CSV files and workbooks off the page's thread and sends back their rows.
import { readRows } from "./readers.ts";
import type { ImportKind } from "./rules.ts";

/** One file to read, as the page sends it. */
export interface ReadRequest {
  id: number;
  file: Blob;
  kind: ImportKind;
}

/** The answer to one request: the rows, or the reader's message. */
export type ReadReply = { id: number; rows: string[][] } | { id: number; error: string };

const scope = self as unknown as {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: MessageEvent<ReadRequest>) => void): void;
};

scope.addEventListener("message", async (event) => {
  const { id, file, kind } = event.data;
  let reply: ReadReply;
  try {
    const rows = await readRows(new Uint8Array(await file.arrayBuffer()), kind);
    reply = { id, rows };
  } catch (error) {
    reply = { id, error: error instanceof Error ? error.message : String(error) };
  }
  scope.postMessage(reply);
});

// Tells the page the worker's program has loaded, so that a worker that cannot start is told
// apart from a file that cannot be read.
scope.postMessage({ ready: true });
