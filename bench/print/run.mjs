// Compiles and runs the print benchmark: `node bench/print/run.mjs` after building the designer
// (it reads the build from $VELUMO_UI_DIST, like the browser tests).
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = join(here, "..", "..", "ui");
// The designer's own esbuild, from ui/node_modules.
const esbuild = createRequire(join(uiDir, "package.json"))("esbuild");
// Output inside ui/ so that the bench resolves its packages from ui/node_modules.
const outfile = join(uiDir, ".test-build", "bench-print", "bench.mjs");

await esbuild.build({
  absWorkingDir: uiDir,
  entryPoints: [join(here, "bench.ts")],
  outfile,
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  packages: "external",
  logLevel: "warning",
});
const result = spawnSync(process.execPath, [outfile, ...process.argv.slice(2)], {
  stdio: "inherit",
});
process.exit(result.status ?? 1);
