// Large project files: the host hands their text over in parts, so that no single call carries
// hundreds of megabytes across the bridge, and the record worker parses it off the page's thread.
// The status bar shows how much has been read meanwhile.
import type { RecordReply, RecordRequest } from "./record-worker.ts";
import { invokeHost } from "../bridge/host.ts";
import { parseProjectText, NOT_JSON_TEXT } from "./rules.ts";
import { setStatusInfo } from "../shell/status.ts";

/** The worker's program, built next to the designer. */
export const RECORD_WORKER_FILE = "record-worker.js";

/** The status text while a large file is read, `done` bytes of `size`. */
export function openingText(done: number, size: number): string {
  const percent = size > 0 ? Math.min(100, Math.floor((done * 100) / size)) : 100;
  return `Abriendo proyecto… ${percent} %`;
}

/** The status text once the file is read and its record is being put together. */
export const PREPARING_TEXT = "Preparando el proyecto…";

/** Thrown when a later open made this one pointless; its caller drops it without a word. */
export class OpenSuperseded extends Error {}

/** A host answer of a large file: its size as a text of digits, instead of its text. */
export function largeFileSize(answer: unknown): number | null {
  if (answer === null || typeof answer !== "object") return null;
  const size = (answer as { size?: unknown }).size;
  if (typeof size !== "string" || !/^\d+$/.test(size)) return null;
  return Number(size);
}

interface Part {
  text: string;
  next: number;
  size: number;
}

function readPart(answer: unknown): Part {
  const { text, next, size } = (answer ?? {}) as Record<string, unknown>;
  if (
    typeof text !== "string" ||
    typeof next !== "string" ||
    typeof size !== "string" ||
    !/^\d+$/.test(next) ||
    !/^\d+$/.test(size)
  ) {
    throw "respuesta del programa no válida";
  }
  return { text, next: Number(next), size: Number(size) };
}

let lastRequest = 0;

/** A parse in the record worker, fed part by part; falls back to the page when none can start. */
interface Parser {
  add(text: string): void;
  finish(): Promise<unknown>;
  drop(): void;
}

function pageParser(): Parser {
  const parts: string[] = [];
  return {
    add: (text) => parts.push(text),
    finish: async () => parseProjectText(parts.join("")),
    drop: () => (parts.length = 0),
  };
}

function workerParser(): Parser {
  let worker: Worker;
  try {
    worker = new Worker(new URL(RECORD_WORKER_FILE, document.baseURI).href);
  } catch {
    return pageParser();
  }
  const id = ++lastRequest;
  const send = (request: RecordRequest) => worker.postMessage(request);
  return {
    add: (part) => send({ id, part }),
    finish: () =>
      new Promise((resolve, reject) => {
        let head: Record<string, unknown> | null = null;
        let whole: unknown;
        const labels: unknown[] = [];
        worker.onerror = (event) => {
          event.preventDefault();
          worker.terminate();
          reject(new Error(event.message || "el lector del proyecto se detuvo"));
        };
        worker.onmessage = (event: MessageEvent<RecordReply | { ready: true }>) => {
          const reply = event.data;
          if (!("id" in reply) || reply.id !== id) return;
          if ("error" in reply) {
            worker.terminate();
            reject(new SyntaxError(`${NOT_JSON_TEXT} (${reply.error})`));
          } else if ("head" in reply) {
            if (reply.labelsApart) head = reply.head as Record<string, unknown>;
            else whole = reply.head;
          } else if ("labels" in reply) {
            for (const label of reply.labels) labels.push(label);
          } else {
            worker.terminate();
            resolve(head === null ? whole : { ...head, labels });
          }
        };
        send({ id, end: true });
      }),
    drop: () => worker.terminate(),
  };
}

/**
 * Reads the project file at `path`, `size` bytes long, part by part, and answers its record, as
 * parseProjectText would from its whole text. `stillWanted` is asked after every part: once it says
 * no, the read stops with OpenSuperseded. A file whose size changes while it is read is refused.
 */
export async function readLargeProject(
  path: string,
  size: number,
  stillWanted: () => boolean,
): Promise<unknown> {
  const parser = workerParser();
  let offset = 0;
  try {
    setStatusInfo(openingText(0, size));
    while (offset < size) {
      const part = readPart(
        await invokeHost("project_read_part", { path, offset: String(offset) }),
      );
      if (!stillWanted()) throw new OpenSuperseded();
      if (part.size !== size || part.next <= offset) throw "el archivo cambió mientras se leía";
      parser.add(part.text);
      offset = part.next;
      setStatusInfo(openingText(offset, size));
    }
    setStatusInfo(PREPARING_TEXT);
    const record = await parser.finish();
    if (!stillWanted()) throw new OpenSuperseded();
    return record;
  } catch (error) {
    parser.drop();
    if (!(error instanceof OpenSuperseded)) setStatusInfo("");
    throw error;
  }
}
