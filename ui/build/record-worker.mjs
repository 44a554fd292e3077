// Bundles the record worker: large project files are parsed in it, off the page's thread.
import * as esbuild from "esbuild";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..");

export default async function buildRecordWorker({ outDir }) {
  await esbuild.build({
    absWorkingDir: uiDir,
    entryPoints: ["src/projects/record-worker.ts"],
    outfile: join(outDir, "record-worker.js"),
    bundle: true,
    format: "iife",
    target: ["es2022"],
    minify: true,
    legalComments: "none",
    logLevel: "warning",
  });
}
