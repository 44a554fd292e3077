// The export command's host as its program reaches it: `velumoCli.invoke` runs a command of the
// command's own table, with the arguments and the answer as JSON text.
import { cliHost } from "../cli/runtime.ts";
import { typedInvoke, type CliCommandName, type Transport } from "./commands.ts";

/** Calls as the page's bridge does: the answer, or a rejection with the error text. */
const cliTransport: Transport = (command, args) =>
  new Promise((resolve, reject) => {
    cliHost.invoke(
      command,
      JSON.stringify(args),
      (json) => resolve(JSON.parse(json)),
      (error) => reject(error),
    );
  });

/** Runs a command of the export command's table; fails with the host's error text. */
export const invokeCli = typedInvoke<CliCommandName>(cliTransport);
