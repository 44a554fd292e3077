// Compiles a designer benchmark (bench/<name>/bench.ts) with the designer's own esbuild and runs it
// with the command line's arguments; the benchmark reads the build from $VELUMO_UI_DIST, like the
// browser tests.
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "ui");

/** Runs the bench.ts beside the calling run.mjs (pass its import.meta.url) and exits with its status. */
export async function runTsBench(callerUrl) {
  const benchDir = dirname(fileURLToPath(callerUrl));
  const esbuild = createRequire(join(uiDir, "package.json"))("esbuild");
  // Output inside ui/ so that the bench resolves its packages from ui/node_modules.
  const outfile = join(
    uiDir,
    ".test-build",
    `bench-${basename(benchDir)}`,
    "bench.mjs",
  );
  await esbuild.build({
    absWorkingDir: uiDir,
    entryPoints: [join(benchDir, "bench.ts")],
    outfile,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    packages: "external",
    logLevel: "warning",
  });
  const result = spawnSync(
    process.execPath,
    [outfile, ...process.argv.slice(2)],
    {
      stdio: "inherit",
    },
  );
  process.exit(result.status ?? 1);
}
