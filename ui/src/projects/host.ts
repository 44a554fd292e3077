// Writes a project file through the host, whole or in parts.
import { invokeHost } from "../bridge/host.ts";

/** Characters of a record sent per call when it is written in parts. */
export const WRITE_PART_CHARS = 4 * 1024 * 1024;

/**
 * Writes `content` into the project file at `path`, replacing it whole. A record longer than two
 * parts goes in parts, so that no single call carries hundreds of megabytes across the bridge; the
 * host puts it in place only once every part has arrived, and drops it when one fails.
 */
export async function writeProjectFile(path: string, content: string): Promise<void> {
  if (content.length <= 2 * WRITE_PART_CHARS) {
    await invokeHost("project_save_file", { path, content });
    return;
  }
  const write = await invokeHost("project_write_start", { path });
  if (typeof write !== "string") throw "respuesta del programa no válida";
  try {
    let at = 0;
    while (at < content.length) {
      let end = Math.min(content.length, at + WRITE_PART_CHARS);
      // A part never ends between the two halves of a character outside the basic plane.
      const last = content.charCodeAt(end - 1);
      if (end < content.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
      await invokeHost("project_write_part", { write, text: content.slice(at, end) });
      at = end;
    }
  } catch (error) {
    // The file keeps what it held; the next write may go.
    await invokeHost("project_write_cancel", { write }).catch(() => undefined);
    throw error;
  }
  await invokeHost("project_write_finish", { write });
}
