// Compiles and runs the editing benchmark: `node bench/editing/run.mjs` after building the designer.
import { runTsBench } from "../lib/run-ts-bench.mjs";

await runTsBench(import.meta.url);
