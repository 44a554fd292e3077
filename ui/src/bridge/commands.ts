// The native commands the designer may call, with the arguments each takes and the answer each
// gives: the one description of the bridge on this side. The host checks every call against its own
// table (`CommandTable::native()`, `host/src/commands.cpp`): an argument there is a text, a list, or
// a text that may be null, and the names here are its names. The answers are what the host's bodies
// send back; callers still check an answer's shape where a wrong one would do harm.
import type { ExportJob, PrintJob } from "../output/job.ts";
import type { FontSpec } from "../output/layout-items.ts";
import type { SheetLayout } from "../output/sheet-layout.ts";

/** A command that takes no arguments. */
type NoArgs = Record<string, never>;

/** The open dialog's answer: the file's text, or only its size when it is read in parts. */
export type OpenDialogAnswer =
  | { path: string; content: string; size?: undefined }
  | { path: string; size: number; content?: undefined };

/** A file too large for one answer: its size in bytes; its text comes by `project_read_part`. */
export type LargeFileAnswer = { size: number };

/** One part of a file read in parts; offsets are texts, as every argument is. */
export type ReadPartAnswer = { text: string; next: string; size: string };

/** The argument object of `api_request`. */
export type RelayArgs = {
  method: string;
  path: string;
  body: string | null;
  token: string | null;
};

/** The account service's answer as the relay hands it on. */
export type RelayAnswer = { status: number; body: unknown };

/** What the host's text measuring answers: a width per text, [ascent, descent] per face. */
export type MeasureAnswer = { widths: number[]; metrics: [number, number][] };

/** A printer's correction as the host reports the one it printed with. */
export type PrintedCorrection = {
  offsetXMm: number;
  offsetYMm: number;
  scaleXPercent: number;
  scaleYPercent: number;
};

/** The output engine's commands: the window and the export command both have them. */
export interface OutputCommands {
  /** Starts a file at `target` for `job` (the job as JSON text). */
  output_start: { args: { target: string; job: ExportJob }; result: { job: string } };
  /** Paints a batch of sheets in order; answers how many of the run's sheets are written. */
  output_add_sheets: { args: { job: string; sheets: SheetLayout[] }; result: { written: number } };
  /** Puts the file in place, whole. */
  output_finish: { args: { job: string }; result: { path: string; bytes: number } };
  /** Drops the run and what it had written. */
  output_cancel: { args: { job: string }; result: null };
  output_progress: { args: { job: string }; result: { written: number } };
}

/** Every command of the window's host, by name. */
export interface HostCommands extends OutputCommands {
  /** The system's open dialog; null when the user cancels. */
  project_open_dialog: { args: NoArgs; result: OpenDialogAnswer | null };
  /** The system's save dialog, then the write; the chosen path, or null when the user cancels. */
  project_save_dialog: { args: { defaultName: string; content: string }; result: string | null };
  project_open_file: { args: { path: string }; result: string | LargeFileAnswer };
  project_save_file: { args: { path: string; content: string }; result: null };
  project_read_part: { args: { path: string; offset: string }; result: ReadPartAnswer };
  /** Opens a write in parts; answers its id. */
  project_write_start: { args: { path: string }; result: string };
  project_write_part: { args: { write: string; text: string }; result: null };
  project_write_finish: { args: { write: string }; result: null };
  project_write_cancel: { args: { write: string }; result: null };
  api_request: { args: RelayArgs; result: RelayAnswer };
  /** The machine identity; "" when there is none. */
  get_hardware_id: { args: NoArgs; result: string };
  /** The system's save dialog for an output file; null when the user cancels. */
  output_choose_target: { args: { defaultName: string; kind: string }; result: string | null };
  backup_write: { args: { content: string }; result: null };
  /** A copy in parts: the id of the write, carried on by the project_write_* commands. */
  backup_write_start: { args: NoArgs; result: string };
  /** The backup copy's text; null when there is none. */
  backup_read: { args: NoArgs; result: string | null };
  backup_remove: { args: NoArgs; result: null };
  /** `texts` are [index into `fonts`, text]. */
  measure_texts: {
    args: { fonts: FontSpec[]; texts: [number, string][] };
    result: MeasureAnswer;
  };
  print_printers: { args: NoArgs; result: { printers: string[]; proposed: string } };
  /** `corrections` is a JSON text, `copies` a whole number as text. */
  print_start: {
    args: { job: PrintJob; copies: string; title: string; printer: string; corrections: string };
    result: { job: string };
  };
  print_add_sheets: {
    args: { job: string; sheets: SheetLayout[] };
    result: { received: number; state: string; printer: string };
  };
  /** Waits until the print system has every page; null when nothing was printed. */
  print_finish: {
    args: { job: string };
    result: { printer: string; pages: number; correction: PrintedCorrection } | null;
  };
  print_cancel: { args: { job: string }; result: null };
}

/** The export command's table: the output engine's commands and the run's progress and report. */
export interface CliCommands extends OutputCommands {
  /** How many sheets the whole run writes (a whole number as text). */
  cli_sheets: { args: { total: string }; result: null };
  /** The run's outcome; the host ends the command with it. */
  cli_done: { args: { status: string; message: string }; result: null };
}

/** Every command either host has, by name. */
interface AllCommands extends HostCommands, CliCommands {}

export type CommandName = keyof AllCommands;
export type HostCommandName = keyof HostCommands;
export type CliCommandName = keyof CliCommands;
export type OutputCommandName = keyof OutputCommands;

export type ArgsOf<C extends CommandName> = AllCommands[C]["args"];
export type ResultOf<C extends CommandName> = AllCommands[C]["result"];

/** Runs any command named in `N`: its answer, or a rejection with the host's error text. */
export type Invoke<N extends CommandName> = <C extends N>(
  command: C,
  args: ArgsOf<C>,
) => Promise<ResultOf<C>>;

/** Runs the one command `C` (a part that calls only that one takes this). */
export type InvokeOne<C extends CommandName> = (
  command: C,
  args: ArgsOf<C>,
) => Promise<ResultOf<C>>;

/** How a call travels, untyped: the page's `velumoHost.invoke` and the export command's own. */
export type Transport = (command: string, args: object) => Promise<unknown>;

/**
 * A transport seen through the contract. The one place an answer is taken to be what the table
 * says: the host's bodies answer so, and its table has checked the arguments.
 */
export function typedInvoke<N extends CommandName>(transport: Transport): Invoke<N> {
  return ((command: string, args: object) => transport(command, args)) as Invoke<N>;
}

/** The window's command names in the host's order; a unit test holds them to the host's table. */
export const HOST_COMMAND_NAMES = [
  "project_open_dialog",
  "project_save_dialog",
  "project_open_file",
  "project_save_file",
  "project_read_part",
  "project_write_start",
  "project_write_part",
  "project_write_finish",
  "project_write_cancel",
  "api_request",
  "get_hardware_id",
  "output_choose_target",
  "output_start",
  "output_add_sheets",
  "output_finish",
  "output_cancel",
  "output_progress",
  "backup_write",
  "backup_write_start",
  "backup_read",
  "backup_remove",
  "measure_texts",
  "print_printers",
  "print_start",
  "print_add_sheets",
  "print_finish",
  "print_cancel",
] as const satisfies readonly (keyof HostCommands)[];

/** The export command's own commands beside the output engine's. */
export const CLI_COMMAND_NAMES = [
  "output_start",
  "output_add_sheets",
  "output_finish",
  "output_cancel",
  "output_progress",
  "cli_sheets",
  "cli_done",
] as const satisfies readonly (keyof CliCommands)[];

// The lists name every command of their tables: a command added to a table and not to its list
// fails here.
type Missing<T, L extends readonly string[]> = Exclude<keyof T, L[number]>;
const everyHostCommandListed: [Missing<HostCommands, typeof HOST_COMMAND_NAMES>] extends [never]
  ? true
  : false = true;
const everyCliCommandListed: [Missing<CliCommands, typeof CLI_COMMAND_NAMES>] extends [never]
  ? true
  : false = true;
void everyHostCommandListed;
void everyCliCommandListed;
