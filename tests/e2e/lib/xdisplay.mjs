// The virtual display as a person sees and uses it: windows found by title, pixels read off the
// screen, clicks and keys sent through xdotool. For what WebDriver cannot drive: a program run
// without automation, and the native dialogs it shows.
import { execFileSync } from "node:child_process";

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Top-level X windows of the display: {id, title, x, y, width, height}.
export const topLevelWindows = () => {
  const tree = execFileSync("xwininfo", ["-root", "-children"], {
    encoding: "utf8",
    timeout: 20000,
  });
  const windows = [];
  for (const line of tree.split("\n")) {
    const match = /^\s*(0x[0-9a-f]+) "(.*)":.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line);
    if (match) {
      const [, id, title, width, height, x, y] = match;
      windows.push({ id, title, x: +x, y: +y, width: +width, height: +height });
    }
  }
  return windows;
};

// The number of the window that `window` is a dialog of (WM_TRANSIENT_FOR), or null when it
// belongs to none or is gone.
export const ownerOf = (window) => {
  let text;
  try {
    text = execFileSync("xprop", ["-id", window.id, "WM_TRANSIENT_FOR"], {
      encoding: "utf8",
      timeout: 20000,
      stdio: ["ignore", "pipe", "ignore"],
    });
  } catch {
    return null;
  }
  const match = /window id # (0x[0-9a-f]+)/.exec(text);
  return match ? parseInt(match[1], 16) : null;
};

// Polls `probe` until it returns a truthy value or `timeoutMs` passes.
export async function waitUntil(
  probe,
  { timeoutMs = 30000, intervalMs = 200, what = "condition" } = {},
) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

// No X tool may hold a test for good: each call is ended after a while and fails.
const xdotool = (...args) =>
  execFileSync("xdotool", args.map(String), { encoding: "utf8", timeout: 20000 });
const windowNumber = (window) => parseInt(window.id, 16);

export const resizeWindow = (window, width, height) =>
  xdotool("windowsize", windowNumber(window), width, height);

// A left click at (x, y) within the window.
export const clickAt = (window, x, y) =>
  xdotool("mousemove", "--window", windowNumber(window), x, y, "click", "1");

// Gives the window the keyboard; there is no window manager on the virtual display to do it.
// A window that is not shown fails at once. One that is being shown may let the request pass
// without ever taking the keyboard, where `--sync` would wait for good: the request is made
// again a few times, each wait bounded.
export function focusWindow(window) {
  for (let attempt = 1; ; attempt++) {
    try {
      execFileSync("xdotool", ["windowfocus", "--sync", String(windowNumber(window))], {
        encoding: "utf8",
        timeout: 3000,
      });
      return;
    } catch (error) {
      if (error.code !== "ETIMEDOUT" || attempt === 5) throw error;
    }
  }
}

// Key presses, as xdotool names them ("Return", "ctrl+a"), to the window that has the keyboard.
export const pressKeys = (...keys) => xdotool("key", "--delay", 50, ...keys);

// The colour of the screen pixel at (x, y), as "#rrggbb", read from a dump of the whole screen.
export const screenPixel = (x, y) => {
  const dump = execFileSync("xwd", ["-root", "-silent"], { maxBuffer: 64 * 1024 * 1024 });
  // The header is 25 big-endian 32-bit fields followed by the window name, then the colour map.
  const field = (i) => dump.readUInt32BE(i * 4);
  const [headerSize, byteOrder, bitsPerPixel, bytesPerLine, colourCount] = [
    field(0),
    field(7),
    field(11),
    field(12),
    field(19),
  ];
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) {
    throw new Error(`unexpected screen dump: ${bitsPerPixel} bits per pixel`);
  }
  const offset = headerSize + colourCount * 12 + y * bytesPerLine + (x * bitsPerPixel) / 8;
  const pixel =
    byteOrder === 0
      ? dump.readUIntLE(offset, 3)
      : dump.readUIntBE(offset + bitsPerPixel / 8 - 3, 3);
  return `#${pixel.toString(16).padStart(6, "0")}`;
};
