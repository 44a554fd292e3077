// Compiles and runs the smoothness benchmark: `make bench-smooth`, or after building the program
//   VELUMO_HOST_BIN=build/velumo-desktop VELUMO_UI_DIST=build/ui-dist xvfb-run -a node bench/smooth/run.mjs
import { runTsBench } from "../lib/run-ts-bench.mjs";

await runTsBench(import.meta.url);
