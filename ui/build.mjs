// Bundles the designer into dist/, the folder the host compiles into its document store.
import * as esbuild from "esbuild";
import { cpSync, mkdirSync, readFileSync, readdirSync, rmSync, existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const outDir = process.env.VELUMO_UI_DIST ? process.env.VELUMO_UI_DIST : join(here, "dist");
// The export command's program goes into a folder of its own: the host runs it in its own script
// engine, not in the window, so the window's store does not carry it.
const cliDir = process.env.VELUMO_CLI_DIST ? process.env.VELUMO_CLI_DIST : outDir + "-cli";

// Build settings come from one file at the repository root; CMake passes its cache values as
// environment variables so that the host and the designer are always built with the same ones.
const defaults = JSON.parse(readFileSync(join(here, "..", "velumo-settings.json"), "utf8"));
const settings = {
  VELUMO_API_URL: process.env.VELUMO_API_URL || defaults.VELUMO_API_URL,
  VELUMO_IDENTIFIER: process.env.VELUMO_IDENTIFIER || defaults.VELUMO_IDENTIFIER,
  // Fixed by the file alone, as CMake takes them.
  VELUMO_NETWORK_REQUEST_SECONDS: defaults.VELUMO_NETWORK_REQUEST_SECONDS,
};

rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
rmSync(cliDir, { recursive: true, force: true });
mkdirSync(cliDir, { recursive: true });

const define = {
  __VELUMO_API_URL__: JSON.stringify(settings.VELUMO_API_URL),
  __VELUMO_IDENTIFIER__: JSON.stringify(settings.VELUMO_IDENTIFIER),
  __VELUMO_NETWORK_REQUEST_SECONDS__: JSON.stringify(settings.VELUMO_NETWORK_REQUEST_SECONDS),
};

await esbuild.build({
  absWorkingDir: here,
  entryPoints: {
    main: "src/main.ts",
    desktop: "src/desktop/bridge.ts",
  },
  outdir: outDir,
  bundle: true,
  format: "esm",
  splitting: true,
  chunkNames: "chunks/[name]-[hash]",
  assetNames: "assets/[name]-[hash]",
  target: ["es2022"],
  minify: true,
  sourcemap: false,
  legalComments: "none",
  logLevel: "warning",
  loader: { ".html": "text", ".woff2": "file", ".woff": "file", ".svg": "text" },
  define,
});

// One classic script, no modules: a bare script engine evaluates it as it is.
await esbuild.build({
  absWorkingDir: here,
  entryPoints: { export: "src/cli/main.ts", "export-qr": "src/cli/qr-encoder.ts" },
  outdir: cliDir,
  bundle: true,
  format: "iife",
  target: ["es2022"],
  minify: true,
  sourcemap: false,
  legalComments: "none",
  logLevel: "warning",
  define,
});

// Static documents: the main page and anything else under static/ is copied as it is.
cpSync(join(here, "static"), outDir, { recursive: true });

// The PDF renderer's worker is served from the store, never from the internet.
cpSync(
  join(here, "node_modules", "pdfjs-dist", "build", "pdf.worker.min.mjs"),
  join(outDir, "pdf.worker.min.mjs"),
);

// Further generators (one module per job) live in build/ and receive the output folder.
const generators = join(here, "build");
if (existsSync(generators)) {
  for (const name of readdirSync(generators)
    .filter((n) => n.endsWith(".mjs"))
    .sort()) {
    const mod = await import(pathToFileURL(join(generators, name)).href);
    await mod.default({ outDir, settings });
  }
}
