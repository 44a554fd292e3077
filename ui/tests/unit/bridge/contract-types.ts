// Checked by `tsc` only, never run: the contract refuses a wrong name, a wrong argument and a wrong
// use of an answer. Each `@ts-expect-error` fails the type check if its line stops being an error.
import { invokeCli } from "../../../src/bridge/cli.ts";
import { invokeHost } from "../../../src/bridge/host.ts";
import type { ExportJob, PrintJob } from "../../../src/output/job.ts";

export async function misuses(): Promise<void> {
  // @ts-expect-error: no such command
  await invokeHost("project_open", { path: "a.velumo" });
  // @ts-expect-error: the argument is `path`
  await invokeHost("project_open_file", { file: "a.velumo" });
  // @ts-expect-error: offsets travel as text
  await invokeHost("project_read_part", { path: "a.velumo", offset: 0 });
  const print = { job: {} as PrintJob, title: "", printer: "", corrections: "" };
  // @ts-expect-error: a print's copies travel as text
  await invokeHost("print_start", { ...print, copies: 2 });
  // @ts-expect-error: the job travels as an object, not as its JSON text
  await invokeHost("output_start", { target: "/tmp/a.pdf", job: "{}" });
  const started = await invokeHost("output_start", { target: "/tmp/a.pdf", job: {} as ExportJob });
  // @ts-expect-error: the answer names the run `job`
  void started.id;
  const written = await invokeHost("output_progress", { job: started.job });
  // @ts-expect-error: `written` is a number
  void written.written.length;
  // @ts-expect-error: the export command shows no dialog
  await invokeCli("output_choose_target", { defaultName: "a", kind: "pdf" });
  // @ts-expect-error: the window has no command-line report
  await invokeHost("cli_done", { status: "ok", message: "" });
}
