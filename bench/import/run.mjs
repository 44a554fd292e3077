// Compiles and runs the import benchmark: `node bench/import/run.mjs` after building the designer.
import { runTsBench } from "../lib/run-ts-bench.mjs";

await runTsBench(import.meta.url);
