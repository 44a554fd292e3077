// Compiles and runs the background benchmark: `node bench/background/run.mjs` after building the designer.
import { runTsBench } from "../lib/run-ts-bench.mjs";

await runTsBench(import.meta.url);
