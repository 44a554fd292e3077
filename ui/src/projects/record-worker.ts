// The record worker: parses the text of a large project file off the page's thread, and hands the
// record back in batches of labels, so that the page takes it in short steps, never one long one.

/** What the page sends: the file's text part by part, then the end. */
export type RecordRequest = { id: number; part: string } | { id: number; end: true };

/**
 * The answer: the record without its labels (`labelsApart`) or whole when its labels are no list,
 * then its labels in batches, then the end; or why the text is no JSON.
 */
export type RecordReply =
  | { id: number; head: unknown; labelsApart: boolean }
  | { id: number; labels: unknown[] }
  | { id: number; done: true }
  | { id: number; error: string; notJson: boolean };

/** Characters of label text per batch sent to the page. */
const BATCH_CHARS = 8 * 1024 * 1024;

const scope = self as unknown as {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: MessageEvent<RecordRequest>) => void): void;
};

const received = new Map<number, string[]>();

/** About how long a label's text is: the sum of its texts' lengths and a little per field. */
function roughChars(label: unknown): number {
  if (label === null || typeof label !== "object") return 16;
  let chars = 0;
  for (const value of Object.values(label as Record<string, unknown>)) {
    chars += typeof value === "string" ? value.length + 16 : 24;
  }
  return chars;
}

function answer(id: number, text: string): void {
  let record: unknown;
  try {
    // A byte-order mark before the record is allowed, as the page's own parse allows it.
    record = JSON.parse(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    scope.postMessage({ id, error: message, notJson: true } satisfies RecordReply);
    return;
  }
  const labels = (record as { labels?: unknown } | null)?.labels;
  if (!Array.isArray(labels)) {
    // What is wrong with it is the page's own check to say.
    scope.postMessage({ id, head: record, labelsApart: false } satisfies RecordReply);
    scope.postMessage({ id, done: true } satisfies RecordReply);
    return;
  }
  const { labels: _apart, ...head } = record as Record<string, unknown>;
  scope.postMessage({ id, head, labelsApart: true } satisfies RecordReply);
  let start = 0;
  while (start < labels.length) {
    let end = start;
    let chars = 0;
    while (end < labels.length && (end === start || chars < BATCH_CHARS)) {
      chars += roughChars(labels[end++]);
    }
    scope.postMessage({ id, labels: labels.slice(start, end) } satisfies RecordReply);
    start = end;
  }
  scope.postMessage({ id, done: true } satisfies RecordReply);
}

scope.addEventListener("message", (event) => {
  const request = event.data;
  if ("part" in request) {
    const parts = received.get(request.id) ?? [];
    parts.push(request.part);
    received.set(request.id, parts);
    return;
  }
  const parts = received.get(request.id) ?? [];
  received.delete(request.id);
  answer(request.id, parts.join(""));
});

// Tells the page the worker's program has loaded.
scope.postMessage({ ready: true });
