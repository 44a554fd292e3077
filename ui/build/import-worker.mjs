// Bundles the import worker: the CSV parser and the workbook reader run in it, off the page's thread.
import * as esbuild from "esbuild";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..");

export default async function buildImportWorker({ outDir }) {
  await esbuild.build({
    absWorkingDir: uiDir,
    entryPoints: ["src/import/worker.ts"],
    outfile: join(outDir, "import-worker.js"),
    bundle: true,
    format: "iife",
    target: ["es2022"],
    minify: true,
    legalComments: "none",
    logLevel: "warning",
  });
}
