// Bundles the QR worker: the QR encoder runs in it while a long export lays out its sheets.
import * as esbuild from "esbuild";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..");

export default async function buildQrWorker({ outDir }) {
  await esbuild.build({
    absWorkingDir: uiDir,
    entryPoints: ["src/output/qr-worker.ts"],
    outfile: join(outDir, "qr-worker.js"),
    bundle: true,
    format: "iife",
    target: ["es2022"],
    minify: true,
    legalComments: "none",
    logLevel: "warning",
  });
}
