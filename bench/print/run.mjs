// Compiles and runs the print benchmark: `node bench/print/run.mjs` after building the designer.
import { runTsBench } from "../lib/run-ts-bench.mjs";

await runTsBench(import.meta.url);
