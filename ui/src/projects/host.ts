// Writes a project file through the host, whole or in parts.
import { invokeHost } from "../bridge/host.ts";

/** Characters of a record sent per call when it is written in parts. */
export const WRITE_PART_CHARS = 4 * 1024 * 1024;

/**
 * Writes `content` into the project file at `path`, replacing it whole. A record longer than two
 * parts goes in parts, so that no single call carries hundreds of megabytes across the bridge; the
 * host puts it in place only once every part has arrived, and drops it when one fails. `content`
 * may come as pieces, in order: each is asked for only when the parts reach it, so a large record
 * is never joined into one text and making its pieces is spread over the sending.
 */
export function writeProjectFile(path: string, content: string | Iterable<string>): Promise<void> {
  // One write of a file at a time: the host takes a new write of a file as the end of any older
  // one still open (a page that reloaded mid-write), so a save and an autosave in parts must not
  // overlap. Each waits for the one before it, whatever that one's outcome.
  const before = writesInLine.get(path) ?? Promise.resolve();
  const write = before.then(() => writeNow(path, content));
  const settled = write.catch(() => undefined);
  writesInLine.set(path, settled);
  void settled.then(() => {
    if (writesInLine.get(path) === settled) writesInLine.delete(path);
  });
  return write;
}

/** The last write asked of each file, settled or not. */
const writesInLine = new Map<string, Promise<void>>();

function writeNow(path: string, content: string | Iterable<string>): Promise<void> {
  return writeRecord(
    content,
    (text) => invokeHost("project_save_file", { path, content: text }),
    () => invokeHost("project_write_start", { path }),
  );
}

/**
 * Writes a record through the host: in one call (`whole`) when it is at most two parts long,
 * otherwise in parts on the write that `start` opens. Fails with the host's error text; a write in
 * parts that fails is dropped, and what it was to replace stays as it was.
 */
export async function writeRecord(
  content: string | Iterable<string>,
  whole: (text: string) => Promise<unknown>,
  start: () => Promise<unknown>,
): Promise<void> {
  const pieces = (typeof content === "string" ? [content] : content)[Symbol.iterator]();
  // Up to two parts' worth go in one call.
  const head: string[] = [];
  let headChars = 0;
  let ended = false;
  while (headChars <= 2 * WRITE_PART_CHARS) {
    const next = pieces.next();
    if (next.done) {
      ended = true;
      break;
    }
    head.push(next.value);
    headChars += next.value.length;
  }
  if (ended) {
    await whole(head.join(""));
    return;
  }
  const write = await start();
  if (typeof write !== "string") throw "respuesta del programa no válida";
  try {
    await sendParts(write, head, pieces);
  } catch (error) {
    // The file keeps what it held; the next write may go.
    await invokeHost("project_write_cancel", { write }).catch(() => undefined);
    throw error;
  }
  await invokeHost("project_write_finish", { write });
}

/** Sends the pieces as parts of at most WRITE_PART_CHARS characters each, in order. */
async function sendParts(write: string, head: string[], rest: Iterator<string>): Promise<void> {
  let buffer = "";
  const send = (text: string) => invokeHost("project_write_part", { write, text });
  const take = async (piece: string) => {
    let at = 0;
    while (buffer.length + piece.length - at >= WRITE_PART_CHARS) {
      let end = at + WRITE_PART_CHARS - buffer.length;
      // A part never ends between the two halves of a character outside the basic plane.
      const last = piece.charCodeAt(end - 1);
      if (end < piece.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
      const part = buffer + piece.slice(at, end);
      buffer = "";
      at = end;
      await send(part);
    }
    buffer += piece.slice(at);
  };
  for (const piece of head) await take(piece);
  for (let next = rest.next(); !next.done; next = rest.next()) await take(next.value);
  if (buffer.length > 0) await send(buffer);
}
