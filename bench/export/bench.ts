// Export runs of A4 sheets with a number, a barcode and a QR label: time, sheets per second and peak
// memory, in headless Chromium and, when VELUMO_HOST_BIN names the program, in the real program.
// Cases are "<sheets>:<dpi>:<pdf|png|jpg>"; without any the standard five run. "--real-only" skips
// headless Chromium.
import { readFileSync } from "node:fs";
import { launch, openApp, shutdown } from "../../ui/tests/browser/harness.ts";
// @ts-expect-error: the WebDriver helper is plain JavaScript without declarations.
import { startSession } from "../../tests/e2e/lib/webdriver.mjs";

interface Case {
  sheets: number;
  dpi: number;
  format: "pdf" | "png" | "jpg";
}

const STANDARD = [
  "100:300:pdf",
  "500:300:pdf",
  "100:300:png",
  "500:300:png",
  "100:600:pdf",
];

function parseCase(text: string): Case {
  const [sheets, dpi, format] = text.split(":");
  return {
    sheets: Number(sheets),
    dpi: Number(dpi),
    format: format as Case["format"],
  };
}

/**
 * Page-side measurement as one expression both drivers can evaluate. The file is not saved: the
 * hand-over is intercepted and only its size is taken, so no save dialog appears.
 */
function measurement(c: Case): string {
  return `(async () => {
  const w = window;
  const series = { from: 1, to: ${c.sheets}, increment: 1, padChar: "0" };
  const labels = [
    { id: 1, type: "num", name: "Número", x: 40, y: 40, digits: 4, fontSize: 24, fontBold: true, ...series },
    { id: 2, type: "barcode", name: "Barras", x: 40, y: 100, digits: 8, bcType: "CODE128", ...series },
    { id: 3, type: "qr", name: "QR", x: 420, y: 100, digits: 4, qrSize: 100, varData: "https://velumo.example/t/{N}", ...series },
  ];
  await w.applyProjectData({ v: 2, name: "Banco", labels, canvasW: 794, canvasH: 1123, bgDataURL: null });
  const handed = [];
  const alerts = [];
  const click = HTMLAnchorElement.prototype.click;
  const alertBox = w.alert;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download) handed.push({ name: this.download, href: this.href });
    else click.call(this);
  };
  w.alert = (text) => alerts.push(String(text));
  let peakHeap = 0;
  const sample = () => {
    if (performance.memory) peakHeap = Math.max(peakHeap, performance.memory.usedJSHeapSize);
  };
  const sampler = setInterval(sample, 50);
  try {
    w.openExportModal();
    document.getElementById("exp-from").value = "1";
    document.getElementById("exp-to").value = "${c.sheets}";
    document.getElementById("exp-scale").value = "${c.dpi}";
    document.getElementById("exp-bg").value = "true";
    w.setExportFormat("${c.format}");
    const t0 = performance.now();
    await w.runExport();
    const ms = performance.now() - t0;
    sample();
    if (handed.length !== 1) return { failed: alerts.join(" / ") || "no file handed over" };
    const file = await (await fetch(handed[0].href)).blob();
    URL.revokeObjectURL(handed[0].href);
    return { ms, name: handed[0].name, fileMB: file.size / 1e6, peakHeapMB: peakHeap / 1e6 };
  } finally {
    clearInterval(sampler);
    HTMLAnchorElement.prototype.click = click;
    w.alert = alertBox;
  }
})()`;
}

interface Figures {
  failed?: string;
  ms: number;
  name: string;
  fileMB: number;
  peakHeapMB: number;
}

/** Peak resident memory (VmHWM) of a process, in MB, or NaN when it cannot be read. */
function peakResidentMB(pid: number): number {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    const kb = Number(/VmHWM:\s+(\d+)/.exec(status)?.[1]);
    return kb / 1024;
  } catch {
    return NaN;
  }
}

function report(
  where: string,
  c: Case,
  f: Figures,
  peakProcessMB: number,
): void {
  const what = `${c.sheets} sheets, ${c.dpi} DPI, ${c.format.toUpperCase()}`;
  if (f.failed) {
    console.log(`${where}, ${what}: FAILED — ${f.failed}`);
    return;
  }
  console.log(
    `${where}, ${what}: ${(f.ms / 1000).toFixed(1)} s, ${((c.sheets * 1000) / f.ms).toFixed(2)} sheets/s; ` +
      `file ${f.name} ${f.fileMB.toFixed(1)} MB; ` +
      // Only Chromium tells its heap size to the page.
      (f.peakHeapMB > 0
        ? `peak JS heap ${f.peakHeapMB.toFixed(0)} MB`
        : "JS heap not reported") +
      (Number.isFinite(peakProcessMB)
        ? `, peak web process memory ${peakProcessMB.toFixed(0)} MB`
        : ""),
  );
}

const args = process.argv.slice(2);
const realOnly = args.includes("--real-only");
const caseArgs = args.filter((a) => !a.startsWith("--"));
const cases = (caseArgs.length ? caseArgs : STANDARD).map(parseCase);
console.log(
  "Export of A4 sheets with one number, one barcode and one QR label per sheet",
);

async function rendererPids(): Promise<number[]> {
  const browser = await launch();
  const cdp = await browser.newBrowserCDPSession();
  try {
    const info = (await cdp.send("SystemInfo.getProcessInfo")) as {
      processInfo: { type: string; id: number }[];
    };
    return info.processInfo
      .filter((p) => p.type === "renderer")
      .map((p) => p.id);
  } finally {
    await cdp.detach();
  }
}

for (const c of realOnly ? [] : cases) {
  const before = new Set(await rendererPids());
  const app = await openApp();
  try {
    const figures = (await app.page.evaluate(measurement(c))) as Figures;
    // The renderer made for this run holds the page; its peak is the run's peak.
    const ours = (await rendererPids()).filter((pid) => !before.has(pid));
    const peak = Math.max(...ours.map(peakResidentMB));
    report("headless Chromium", c, figures, peak);
  } catch (error) {
    console.log(
      `headless Chromium, ${JSON.stringify(c)}: FAILED — ${String(error)}`,
    );
  } finally {
    await app.close();
  }
}
await shutdown();

if (process.env.VELUMO_HOST_BIN) {
  for (const c of cases) {
    const session = await startSession();
    try {
      await session.waitForDocument();
      await session.setTimeouts({ script: 3_600_000 });
      const answer = await session.settle(measurement(c));
      const web = session.driver.children().filter((pid: number) => {
        try {
          return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith(
            "WebKitWebProces",
          );
        } catch {
          return false;
        }
      });
      const peak = Math.max(...web.map(peakResidentMB));
      if (answer.rejected !== undefined)
        throw new Error(String(answer.rejected));
      report("real program", c, answer.value as Figures, peak);
    } catch (error) {
      console.log(
        `real program, ${JSON.stringify(c)}: FAILED — ${String(error)}`,
      );
    } finally {
      await session.quit();
    }
  }
} else {
  console.log(
    "real program: not measured (set VELUMO_HOST_BIN and run under a display, e.g. xvfb-run)",
  );
}
