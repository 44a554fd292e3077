// A print run of 1,000 sheets (a number, a barcode and a QR label): time until the print window has
// been written and until it calls print, in headless Chromium and, when VELUMO_HOST_BIN names the
// program, in the real program through WebDriver.
import { openApp, shutdown } from "../../ui/tests/browser/harness.ts";
// @ts-expect-error: the WebDriver helper is plain JavaScript without declarations.
import { startSession } from "../../tests/e2e/lib/webdriver.mjs";

const SHEETS = 1000;

/**
 * Page-side measurement, as one expression that both drivers can evaluate. The print window's print
 * function is replaced, so no print dialog appears; its call marks the end of the wait for pictures.
 */
function measurement(withBackground: boolean): string {
  return `(async () => {
  const w = window;
  const series = { from: 1, to: ${SHEETS}, increment: 1, padChar: "0" };
  const labels = [
    { id: 1, type: "num", name: "Número", x: 40, y: 40, digits: 4, fontSize: 24, fontBold: true, ...series },
    { id: 2, type: "barcode", name: "Barras", x: 40, y: 100, digits: 8, bcType: "CODE128", ...series },
    { id: 3, type: "qr", name: "QR", x: 420, y: 100, digits: 4, qrSize: 100, varData: "https://velumo.example/t/{N}", ...series },
  ];
  let bgDataURL = null;
  if (${withBackground}) {
    const c = document.createElement("canvas");
    c.width = 794;
    c.height = 1123;
    const ctx = c.getContext("2d");
    for (let y = 0; y < 1123; y += 4) for (let x = 0; x < 794; x += 4) {
      ctx.fillStyle = "hsl(" + ((x * 7 + y * 13) % 360) + ", 60%, " + (70 + ((x ^ y) % 20)) + "%)";
      ctx.fillRect(x, y, 4, 4);
    }
    bgDataURL = c.toDataURL("image/png");
  }
  await w.applyProjectData({ v: 2, name: "Banco", labels, canvasW: 794, canvasH: 1123, bgDataURL });
  const open = w.open;
  let printWindow = null;
  let printedAt = null;
  w.open = (...args) => {
    printWindow = open.apply(w, args);
    if (printWindow) printWindow.print = () => { printedAt = performance.now(); };
    return printWindow;
  };
  w.openPrintModal();
  document.getElementById("p-from").value = "1";
  document.getElementById("p-to").value = "${SHEETS}";
  document.getElementById("p-copies").value = "1";
  document.getElementById("p-printbg").value = "1";
  const t0 = performance.now();
  await w.doPrint();
  const writtenMs = performance.now() - t0;
  w.open = open;
  if (!printWindow) return { refused: true };
  await new Promise((done) => {
    const check = () => (printedAt !== null ? done() : setTimeout(check, 10));
    check();
  });
  const figures = {
    writtenMs,
    printMs: printedAt - t0,
    pages: printWindow.document.querySelectorAll(".page").length,
    images: printWindow.document.images.length,
    backgroundMB: bgDataURL ? bgDataURL.length / 1e6 : 0,
  };
  printWindow.close();
  return figures;
})()`;
}

interface Figures {
  refused?: boolean;
  writtenMs: number;
  printMs: number;
  pages: number;
  images: number;
  backgroundMB: number;
}

function report(where: string, what: string, f: Figures): void {
  if (f.refused) {
    console.log(`${where}, ${what}: the print window was refused`);
    return;
  }
  console.log(
    `${where}, ${what}: print window written after ${f.writtenMs.toFixed(0)} ms, ` +
      `print called after ${f.printMs.toFixed(0)} ms; ${f.pages} pages, ${f.images} pictures` +
      (f.backgroundMB
        ? ` (background picture ${f.backgroundMB.toFixed(1)} MB, shared)`
        : ""),
  );
}

const cases: [string, boolean][] = [
  ["no background", false],
  ["A4 background picture", true],
];

console.log(
  `Print run of ${SHEETS} sheets: one number, one barcode and one QR label per sheet`,
);
for (const [what, withBackground] of cases) {
  const app = await openApp();
  try {
    report(
      "headless Chromium",
      what,
      (await app.page.evaluate(measurement(withBackground))) as Figures,
    );
  } finally {
    await app.close();
  }
}
await shutdown();

if (process.env.VELUMO_HOST_BIN) {
  for (const [what, withBackground] of cases) {
    const session = await startSession();
    try {
      await session.waitForDocument();
      await session.setTimeouts({ script: 600_000 });
      const answer = await session.settle(measurement(withBackground));
      if (answer.rejected !== undefined)
        throw new Error(String(answer.rejected));
      report("real program", what, answer.value as Figures);
    } finally {
      await session.quit();
    }
  }
} else {
  console.log(
    "real program: not measured (set VELUMO_HOST_BIN and run under a display, e.g. xvfb-run)",
  );
}
