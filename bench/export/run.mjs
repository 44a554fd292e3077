// Compiles and runs the export benchmark: `node bench/export/run.mjs [case …]` after building the designer.
import { runTsBench } from "../lib/run-ts-bench.mjs";

await runTsBench(import.meta.url);
