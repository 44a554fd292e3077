// The designer's bridge contract names the commands the host's tables hold: a command renamed,
// added or dropped on one side alone fails here rather than as "Comando desconocido" at run time.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { CLI_COMMAND_NAMES, HOST_COMMAND_NAMES } from "../../../src/bridge/commands.ts";

const hostSources = join(
  dirname(fileURLToPath(import.meta.url)),
  "..",
  "..",
  "..",
  "..",
  "host",
  "src",
);

/** The text of the C++ unit in `host/src` that defines `marker`, from the marker on. */
function sourceFrom(marker: string): string {
  for (const name of readdirSync(hostSources)) {
    if (!name.endsWith(".cpp")) continue;
    const text = readFileSync(join(hostSources, name), "utf8");
    const at = text.indexOf(marker);
    if (at >= 0) return text.slice(at);
  }
  throw new Error(`${marker} not found in host/src`);
}

/** The command names of a table written as a list of `{"name", {arguments…}, …}` entries. */
function tableNames(source: string): string[] {
  return [...source.matchAll(/\{"([a-z_]+)",\s*\{/g)].map((m) => m[1]);
}

test("the table reader takes entries and skips their arguments", () => {
  const table = `{
      {"a_dialog", {}, CommandMode::Worker, {}},
      {"b_write", {{"path"}, {"content"}}, CommandMode::Worker, {}},
      {"c_request",
       {{"method"}, {"body", true}},
       CommandMode::Network,
       {}},
      {"d_sheets", {{"job"}, {.name = "sheets", .list = true}}, CommandMode::Worker, {}},
  }`;
  assert.deepEqual(tableNames(table), ["a_dialog", "b_write", "c_request", "d_sheets"]);
});

test("the window's commands are the host's native table, in its order", () => {
  const body = sourceFrom("CommandTable CommandTable::native()");
  const native = tableNames(body.slice(0, body.indexOf("});")));
  assert.deepEqual([...HOST_COMMAND_NAMES], native);
});

test("the export command's commands are those its host table keeps and adds", () => {
  const unattended = sourceFrom("CommandTable unattendedCommandTable(");
  const own = [...unattended.matchAll(/push_back\(\{"([a-z_]+)"/g)].map((m) => m[1]);
  for (const name of CLI_COMMAND_NAMES) {
    if (name.startsWith("output_")) {
      assert.ok((HOST_COMMAND_NAMES as readonly string[]).includes(name), name);
      assert.notEqual(name, "output_choose_target", "the export command shows no dialog");
    } else {
      assert.ok(own.includes(name), `${name} is not added by unattendedCommandTable`);
    }
  }
  assert.deepEqual(
    CLI_COMMAND_NAMES.filter((name) => !name.startsWith("output_")),
    own,
  );
  // It keeps every output command but the dialog.
  assert.deepEqual(
    CLI_COMMAND_NAMES.filter((name) => name.startsWith("output_")),
    HOST_COMMAND_NAMES.filter(
      (name) => name.startsWith("output_") && name !== "output_choose_target",
    ),
  );
});
