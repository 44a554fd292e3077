// Runs a peer's command under a time limit and a memory limit, so that a peer that cannot finish a
// job on this machine ends the benchmark's step instead of the machine: its figure is where it
// stood when it was stopped.
//
// Time: coreutils' `timeout` (TERM at the limit, KILL 5 s later). Memory: the resident size of the
// command's processes together, sampled every 200 ms and killed at the limit; `prlimit --as` one
// GiB above the limit is the backstop for growth faster than the samples (a peer's address space
// runs a few hundred MB above its resident size).
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

const MB = 1024 * 1024;
const SAMPLE_MS = 200;
const TERM_GRACE_SECONDS = 5;
const AS_BACKSTOP_MB = 1024;

/** The limits of a peer's run: BENCH_OUTPUT_PEER_SECONDS (600) and BENCH_OUTPUT_PEER_MB (8192). */
export const peerLimits = () => ({
  seconds: Number(process.env.BENCH_OUTPUT_PEER_SECONDS ?? 600),
  memoryMb: Number(process.env.BENCH_OUTPUT_PEER_MB ?? 8192),
});

/** `root` and every process below it, found by parent. */
export function descendants(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  const visit = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(root);
  return all;
}

/** Resident and virtual size in kB of one process, zero for one that has ended. */
function sizesKb(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? 0);
    return { rss: kb("VmRSS"), vm: kb("VmSize") };
  } catch {
    return { rss: 0, vm: 0 };
  }
}

/**
 * Runs `command` with `args` under `limits` ({seconds, memoryMb}). Resolves with
 * {status: "ok" | "killed-time" | "killed-memory" | "failed", seconds, peakMb, stderr}: seconds
 * from start to exit (to the stop, for a stopped run); peakMb the largest resident size the kernel
 * saw (GNU time's maximum) or sampled, whichever is larger.
 */
export function cappedRun(command, args, limits, options = {}) {
  const asLimitBytes = (limits.memoryMb + AS_BACKSTOP_MB) * MB;
  const child = spawn(
    "/usr/bin/time",
    [
      "-f",
      "TIME %e %M",
      "timeout",
      "-k",
      String(TERM_GRACE_SECONDS),
      String(limits.seconds),
      "prlimit",
      `--as=${asLimitBytes}`,
      command,
      ...args,
    ],
    { ...options, stdio: ["ignore", "ignore", "pipe"] },
  );
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  let peakKb = 0;
  let lastVmKb = 0;
  let memoryKilled = false;
  const sample = () => {
    // The processes below `time` and `timeout`: the peer and anything it started.
    const pids = descendants(child.pid).slice(2);
    let rss = 0;
    let vm = 0;
    for (const pid of pids) {
      const sizes = sizesKb(pid);
      rss += sizes.rss;
      vm += sizes.vm;
    }
    peakKb = Math.max(peakKb, rss);
    if (vm > 0) lastVmKb = vm;
    if (!memoryKilled && rss >= limits.memoryMb * 1024) {
      memoryKilled = true;
      for (const pid of pids) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // ended meanwhile
        }
      }
    }
  };
  const timer = setInterval(sample, SAMPLE_MS);
  return new Promise((resolve) => {
    child.on("close", (code) => {
      clearInterval(timer);
      const [, seconds, maxRssKb] = /TIME ([\d.]+) (\d+)/.exec(stderr) ?? [];
      peakKb = Math.max(peakKb, Number(maxRssKb ?? 0));
      // `timeout` answers 124 when it stopped the command at the limit.
      const hitAddressLimit = lastVmKb * 1024 >= asLimitBytes - 512 * MB;
      const status =
        code === 0
          ? "ok"
          : memoryKilled || hitAddressLimit
            ? "killed-memory"
            : code === 124
              ? "killed-time"
              : "failed";
      resolve({
        status,
        seconds: Number(seconds ?? NaN),
        peakMb: Math.round(peakKb / 1024),
        stderr,
      });
    });
  });
}
