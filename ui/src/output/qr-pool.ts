// Encodes the QR texts of an export's coming sheets in a QR worker, so the masks are chosen off the
// page's thread while it lays out sheets and the host writes them. When no worker can start, the
// texts are encoded on the page, as the layout would do anyway.
import { encodeQrModules, type QrEncodeReply, type QrModules } from "./qr-modules.ts";
import { startReadyWorker } from "../shell/worker-start.ts";

/** Where the build puts the QR worker's program, beside the main document. */
export const QR_WORKER_PATH = "qr-worker.js";

/**
 * Workers at most. One takes the encoding off the page's thread; more made a run no faster on two
 * cores (measured), since each compiles the encoder anew and the host's writing and the page's
 * drawing keep the other core busy.
 */
const MAX_WORKERS = 1;

let poolReady: Promise<Worker[]> | null = null;
let lastRequestId = 0;

const startWorker = (): Promise<Worker | null> =>
  startReadyWorker(QR_WORKER_PATH, {
    notMade: "Export: sin worker de QR, se codifican en la página",
    failed: "Export: el worker de QR no arrancó, se codifican en la página",
  });

async function startPool(): Promise<Worker[]> {
  const count = Math.max(1, Math.min(MAX_WORKERS, navigator.hardwareConcurrency || 1));
  const started = await Promise.all(Array.from({ length: count }, startWorker));
  return started.filter((w): w is Worker => w !== null);
}

/**
 * Starts the workers ahead of a run, while the user is still choosing its settings: the first
 * batch of a run then does not wait for a worker to start and load its program.
 */
export function prepareQrPool(): Promise<Worker[]> {
  return (poolReady ??= startPool());
}

function encodeInWorker(worker: Worker, texts: string[]): Promise<(QrModules | null)[]> {
  return new Promise((resolve, reject) => {
    const id = ++lastRequestId;
    const done = () => {
      worker.removeEventListener("message", onMessage);
      worker.removeEventListener("error", onError);
    };
    const onMessage = (event: MessageEvent<QrEncodeReply>) => {
      if (!event.data || event.data.id !== id) return;
      done();
      resolve(event.data.symbols);
    };
    // A worker that fails is dropped from the pool; its texts are encoded on the page.
    const onError = (event: ErrorEvent) => {
      event.preventDefault();
      done();
      worker.terminate();
      poolReady = null;
      reject(new Error(event.message || "el worker de QR falló"));
    };
    worker.addEventListener("message", onMessage);
    worker.addEventListener("error", onError);
    worker.postMessage({ id, texts });
  });
}

/**
 * The QR symbols of `texts` by text (each text encoded once), null for a text the encoder cannot
 * take. The same symbols the layout would make itself, only made elsewhere.
 */
export async function encodeQrTexts(
  texts: readonly string[],
): Promise<Map<string, QrModules | null>> {
  const unique = [...new Set(texts)];
  const symbols = new Map<string, QrModules | null>();
  if (unique.length === 0) return symbols;
  const workers = await prepareQrPool();
  const share = Math.ceil(unique.length / Math.max(1, workers.length));
  const parts =
    workers.length === 0 ? [] : workers.map((_, k) => unique.slice(k * share, (k + 1) * share));
  const answers = await Promise.all(
    parts.map((part, k) =>
      part.length === 0 ? Promise.resolve([]) : encodeInWorker(workers[k], part).catch(() => null),
    ),
  );
  parts.forEach((part, k) => {
    const answer = answers[k];
    part.forEach((text, i) => symbols.set(text, answer ? answer[i] : encodeQrModules(text)));
  });
  for (const text of unique) if (!symbols.has(text)) symbols.set(text, encodeQrModules(text));
  return symbols;
}
