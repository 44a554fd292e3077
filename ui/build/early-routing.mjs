// Builds the early routing layer as a classic script (routing.js) and makes it the first script of
// the main document's head, so it runs synchronously before any other program of the page exists.
import * as esbuild from "esbuild";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const TAG = '<script src="routing.js"></script>';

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

  const indexPath = join(outDir, "index.html");
  const html = readFileSync(indexPath, "utf8");
  if (html.includes('src="routing.js"')) return;
  const head = /<head[^>]*>/i.exec(html);
  if (!head) throw new Error("index.html has no <head>: the early routing layer has nowhere to go");
  const at = head.index + head[0].length;
  writeFileSync(indexPath, html.slice(0, at) + "\n    " + TAG + html.slice(at));
}
