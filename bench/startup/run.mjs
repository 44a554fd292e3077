// Start-up benchmark of the real program: process start to the main document's DOMContentLoaded,
// and the size of the document store. Prints figures; asserts nothing.
//
//   VELUMO_HOST_BIN=build/velumo-desktop VELUMO_STORE_SIZE_BIN=build/bench_store_size \
//     xvfb-run -a node bench/startup/run.mjs [runs]
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

import { startSession } from "../../tests/e2e/lib/webdriver.mjs";

const runs = Number(process.argv[2] ?? 5);
const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

// When a process started, in ms since the epoch (to the clock tick, 10 ms on Linux).
const processStartEpochMs = (pid) => {
  const uptimeMs = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  const bootEpochMs = Date.now() - uptimeMs;
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootEpochMs + (Number(fields[19]) / ticksPerSecond) * 1000;
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const row = (label, values) =>
  console.log(
    `${label.padEnd(44)} median ${median(values).toFixed(0).padStart(5)} ms` +
      `   min ${Math.min(...values)
        .toFixed(0)
        .padStart(5)}   max ${Math.max(...values)
        .toFixed(0)
        .padStart(5)}`,
  );

const fromProcess = [];
const fromRequest = [];
const inPage = [];
for (let i = 0; i < runs; i++) {
  const requested = Date.now();
  const session = await startSession();
  try {
    await session.waitForDocument();
    const started = processStartEpochMs(session.driver.program());
    const timing = await session.execute(`
      const nav = performance.getEntriesByType("navigation")[0];
      return { origin: performance.timeOrigin, dcl: nav.domContentLoadedEventStart };`);
    const dclEpochMs = timing.origin + timing.dcl;
    fromProcess.push(dclEpochMs - started);
    fromRequest.push(dclEpochMs - requested);
    inPage.push(timing.dcl);
  } finally {
    await session.quit();
  }
}

console.log(`Start-up of the real program, ${runs} runs (cold data folder each run)`);
row("process start → DOMContentLoaded", fromProcess);
row("session request → DOMContentLoaded", fromRequest);
row("navigation start → DOMContentLoaded", inPage);

if (process.env.VELUMO_STORE_SIZE_BIN) {
  console.log("\nDocument store");
  process.stdout.write(execFileSync(process.env.VELUMO_STORE_SIZE_BIN, { encoding: "utf8" }));
}
