// Builds the early routing layer as a classic script (routing.js) that the main document runs
// synchronously at the top of its head, before any other program of the page exists.
import * as esbuild from "esbuild";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");

export default async function buildEarlyRouting({ outDir, settings }) {
  await esbuild.build({
    absWorkingDir: ui,
    entryPoints: ["src/desktop/early.ts"],
    outfile: join(outDir, "routing.js"),
    bundle: true,
    format: "iife",
    target: ["es2022"],
    minify: true,
    legalComments: "none",
    logLevel: "warning",
    define: {
      __VELUMO_API_URL__: JSON.stringify(settings.VELUMO_API_URL),
      __VELUMO_IDENTIFIER__: JSON.stringify(settings.VELUMO_IDENTIFIER),
    },
  });

  // A request sent before the layer exists would bypass the host, so a page that loads it late,
  // asynchronously or not at all is a build error rather than a quiet fault.
  const html = readFileSync(join(outDir, "index.html"), "utf8");
  const firstScript = /<script\b[^>]*>/i.exec(html)?.[0];
  if (firstScript !== '<script src="routing.js">') {
    throw new Error(
      'index.html must load <script src="routing.js"></script> before any other script',
    );
  }
}
