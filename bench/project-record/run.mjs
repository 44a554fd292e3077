// Compiles and runs the project-record benchmark: `node bench/project-record/run.mjs` after building the designer.
import { runTsBench } from "../lib/run-ts-bench.mjs";

await runTsBench(import.meta.url);
