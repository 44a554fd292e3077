// Compiles the TypeScript tests of one layer (unit or browser) and runs them with Node's test runner.
import * as esbuild from "esbuild";
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { basename, dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const layer = process.argv[2];
const filter = process.argv[3];
if (!["unit", "browser"].includes(layer)) {
  console.error("usage: node tests/run.mjs unit|browser [name-filter]");
  process.exit(2);
}

function findTests(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return findTests(path);
    return name.endsWith(".test.ts") ? [path] : [];
  });
}

// A filter naming a whole test file ("print.test.ts") selects that file alone; any other text
// selects every file whose path contains it.
const matches = (p) =>
  !filter || (filter.endsWith(".test.ts") ? basename(p) === filter : p.includes(filter));
const sources = findTests(join(here, layer)).filter(matches);
if (sources.length === 0) {
  console.error(`no ${layer} tests found`);
  process.exit(1);
}

// One folder per run, so that runs started at the same time never overwrite each other's files.
const outDir = join(here, "..", ".test-build", `${layer}-${process.pid}`);
rmSync(outDir, { recursive: true, force: true });
await esbuild.build({
  entryPoints: sources,
  outdir: outDir,
  outbase: join(here, layer),
  outExtension: { ".js": ".mjs" },
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  packages: "external",
  sourcemap: "inline",
  logLevel: "warning",
  loader: { ".html": "text", ".svg": "text" },
  define: {
    __VELUMO_API_URL__: JSON.stringify("https://cuentas.velumo.invalid"),
    // The tests run the development build: every list the document hands out is frozen too.
    __VELUMO_DEV__: "true",
    __VELUMO_IDENTIFIER__: JSON.stringify("com.velumo.desktop"),
    __VELUMO_NETWORK_REQUEST_SECONDS__: JSON.stringify(
      JSON.parse(readFileSync(join(here, "..", "..", "velumo-settings.json"), "utf8"))
        .VELUMO_NETWORK_REQUEST_SECONDS,
    ),
  },
});

const compiled = sources.map((p) =>
  join(outDir, relative(join(here, layer), p).replace(/\.ts$/, ".mjs")),
);
const args = ["--test", "--test-reporter=spec"];
// Browser tests share one Chromium build and the machine's two cores: run their files one at a time.
if (layer === "browser") args.push("--test-concurrency=1");
const result = spawnSync(process.execPath, [...args, ...compiled], { stdio: "inherit" });
rmSync(outDir, { recursive: true, force: true });
process.exit(result.status ?? 1);
