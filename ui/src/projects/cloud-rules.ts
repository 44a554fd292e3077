// Rules of autosave and cloud projects with no page behind them: status texts, the save-as proposal,
// which backup copy is worth restoring and how the service's project answers are read.

/** The page-wide delay between the last change and its autosave. */
export const AUTOSAVE_DELAY_MS = 1500;

/** Persistent store key of the backup copy of the project record. */
export const BACKUP_KEY = "velumo_autosave";

/** Persistent store key that marks the backup copy as held by a project file too ("1"). */
export const BACKUP_HELD_KEY = "velumo_autosave_held";

/**
 * Persistent store key naming the project file a write is under way to; a run that ends before the
 * write's answer leaves it, and start-up compares that file with the backup copy.
 */
export const BACKUP_WRITING_KEY = "velumo_autosave_writing";

/** Whether two project records hold the same design (their time stamps aside). */
export function sameDesign(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const design = (r: Record<string, unknown>) =>
    JSON.stringify([r.name, r.labels, r.canvasW, r.canvasH, r.bgDataURL ?? null]);
  return design(a) === design(b);
}

/**
 * Persistent store key that says the backup copy is in the program's data folder ("1"), kept there
 * through the host because it is larger than the store takes.
 */
export const BACKUP_IN_FILE_KEY = "velumo_autosave_file";

/**
 * Longest backup copy kept in the persistent store, in characters: its quota is a few megabytes
 * for every key together, counted two bytes a character. A longer copy goes to the data folder.
 */
export const BACKUP_STORE_MAX_CHARS = 2_000_000;

/** The status bar while the open design has no backup copy. */
export function backupLostText(): string {
  return "⚠ sin copia de respaldo: guardá el diseño para no perderlo";
}

/** Longest project name the name fields accept. */
export const PROJECT_NAME_MAX = 60;

const two = (n: number) => String(n).padStart(2, "0");

/** The save field after an autosave: "💾 guardado 19:05", local time, 24-hour form. */
export function autosavedText(at: Date): string {
  return `💾 guardado ${two(at.getHours())}:${two(at.getMinutes())}`;
}

/** A project name between two straight double quotes. */
export function quotedName(name: string): string {
  return `"${name}"`;
}

/** The save field once a cloud project holds the design: ☁ "name" guardado. */
export function cloudSavedText(name: string): string {
  return "☁ " + quotedName(name) + " guardado";
}

/** The name the save-as dialog proposes for a copy of `currentName`. */
export function copyProposal(currentName: string): string {
  return currentName + " (copia)";
}

export type SaveAsNameCheck = "empty" | "same" | "ok";

/** Whether a typed copy name can be used; it is trimmed first, and compared exactly with the current name. */
export function checkSaveAsName(typed: string, currentName: string): SaveAsNameCheck {
  const name = typed.trim();
  if (name === "") return "empty";
  return name === currentName ? "same" : "ok";
}

/**
 * The backup copy worth restoring at start-up: the parsed record when the stored text is JSON of an
 * object holding at least one label or a background; null otherwise (missing, unreadable, empty).
 */
export function restorableBackup(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return null;
  const record = parsed as Record<string, unknown>;
  const hasLabels = Array.isArray(record.labels) && record.labels.length > 0;
  const hasBackground = typeof record.bgDataURL === "string" && record.bgDataURL !== "";
  return hasLabels || hasBackground ? record : null;
}

/** One entry of the service's project list, as the designer uses it. */
export interface CloudProjectEntry {
  id: string;
  name: string;
}

/** A service answer that the designer cannot use; the message is meant for the user. */
export class CloudAnswerError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CloudAnswerError";
  }
}

function projectId(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

/**
 * The newest project of a GET "/api/projects" answer (the service lists newest first), or null
 * when the account has none. An answer without a list, or whose first entry has no id, throws.
 */
export function newestProject(answer: unknown): CloudProjectEntry | null {
  const projects = (answer as { projects?: unknown } | null)?.projects;
  if (!Array.isArray(projects)) throw new CloudAnswerError("la lista de proyectos no llegó");
  if (projects.length === 0) return null;
  const first = projects[0] as { id?: unknown; name?: unknown } | null;
  const id = projectId(first?.id);
  if (id === null) throw new CloudAnswerError("el proyecto más reciente no tiene id");
  return { id, name: typeof first?.name === "string" ? first.name : "" };
}

/** The path of one project; the id is one path segment, whatever characters it holds. */
export function projectPath(id: string): string {
  return "/api/projects/" + encodeURIComponent(id);
}

/** The project record of a GET "/api/projects/<id>" answer; throws when there is none. */
export function projectRecordOf(answer: unknown): unknown {
  const project = (answer as { project?: unknown } | null)?.project;
  const data = (project as { data?: unknown } | null)?.data;
  if (data === null || typeof data !== "object") {
    throw new CloudAnswerError("el proyecto no trae su contenido");
  }
  return data;
}

/** The new project's id of a POST "/api/projects" answer; a success without one is a failure. */
export function createdProjectId(answer: unknown): string {
  const project = (answer as { project?: unknown } | null)?.project;
  const id = projectId((project as { id?: unknown } | null)?.id);
  if (id === null) throw new CloudAnswerError("el servicio no devolvió el proyecto creado");
  return id;
}

/** What a save-as that never reached the service says: the fetch of a missing network fails so. */
export const SAVE_AS_OFFLINE_TEXT =
  "No se pudo guardar la copia en la nube: no hay conexión con el servicio de cuentas. " +
  "Tu proyecto sigue abierto sin cambios; para guardarlo en otro archivo usá «Guardar una copia…».";

/**
 * The message box of a failed save-as. A request that never reached the service (no network, the
 * service unreachable) fails as a TypeError whose text ("Load failed") tells the user nothing; the
 * service's own refusals carry their message.
 */
export function saveAsFailureText(error: unknown): string {
  if (error instanceof TypeError) return SAVE_AS_OFFLINE_TEXT;
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return "Error al guardar: " + (text || String(error));
}
