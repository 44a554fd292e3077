// Reads an import file into rows: in the import worker, or on the page when no worker can start.
import type { ImportKind } from "./rules.ts";
import { RowTable } from "./table.ts";
import type { ReadReply, ReadRequest } from "./worker.ts";
import { startReadyWorker } from "../shell/worker-start.ts";

/** Where the build puts the import worker's program, beside the main document. */
export const IMPORT_WORKER_PATH = "import-worker.js";

let workerReady: Promise<Worker | null> | null = null;
let lastRequestId = 0;

const startWorker = (): Promise<Worker | null> =>
  startReadyWorker(IMPORT_WORKER_PATH, {
    notMade: "Importación: sin worker, se lee en la página",
    failed: "Importación: el worker no arrancó, se lee en la página",
  });

function readInWorker(worker: Worker, file: Blob, kind: ImportKind): Promise<RowTable> {
  return new Promise((resolve, reject) => {
    const id = ++lastRequestId;
    const rows = new RowTable();
    const done = () => {
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("error", onError);
    };
    const onMessage = (event: MessageEvent<ReadReply>) => {
      const reply = event.data;
      if (!reply || reply.id !== id) return;
      if ("block" in reply) {
        rows.addBlock(reply.block);
        return;
      }
      done();
      if ("error" in reply) reject(new Error(reply.error));
      else resolve(rows);
    };
    // A worker that fails while reading (out of memory on a huge book) is dropped; the next
    // read starts a fresh one.
    const onError = (event: ErrorEvent) => {
      event.preventDefault();
      done();
      worker.terminate();
      workerReady = null;
      reject(new Error(event.message || "no se pudo leer el archivo"));
    };
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", onError);
    const request: ReadRequest = { id, file, kind };
    worker.postMessage(request);
  });
}

async function readOnPage(file: Blob, kind: ImportKind): Promise<RowTable> {
  const { blobSource, readRows } = await import("./readers.ts");
  return readRows(blobSource(file), kind);
}

/** The rows of a CSV file or of a workbook's first sheet; rejects with the reader's message. */
export async function readImportFile(file: Blob, kind: ImportKind): Promise<RowTable> {
  if (!workerReady) workerReady = startWorker();
  const worker = await workerReady;
  return worker ? readInWorker(worker, file, kind) : readOnPage(file, kind);
}
