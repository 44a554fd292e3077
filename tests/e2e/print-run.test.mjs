// The real program: a print run opens its pages in a second window, which prints once its pictures have loaded.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startSession, topLevelWindows } from "./lib/webdriver.mjs";

const PROJECT = "Rifa de prueba";
const SHEETS = 4;

describe("print run", () => {
  let session;
  let mainHandle;
  before(async () => {
    session = await startSession();
    await session.waitForDocument();
    mainHandle = await session.windowHandle();
  });
  after(() => session?.quit());

  test("the print window opens as a second window with one page per sheet and calls print once every picture has loaded", async () => {
    // WebKit does not hand print() of a page driven by WebDriver to the program, so the print
    // window's print function is replaced, in the turn that wrote the window, to see it called.
    const answer = await session.settle(`(async () => {
      const noisy = document.createElement("canvas");
      noisy.width = 794;
      noisy.height = 1123;
      // Noise does not compress: a background far larger than a barcode, as real ones are.
      const ctx = noisy.getContext("2d");
      const pixels = ctx.createImageData(794, 1123);
      let seed = 7;
      for (let i = 0; i < pixels.data.length; i++) {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        pixels.data[i] = i % 4 === 3 ? 255 : 128 + (seed >> 24);
      }
      ctx.putImageData(pixels, 0, 0);
      const series = { from: 1, to: ${SHEETS}, increment: 1, digits: 3, padChar: "0" };
      await window.applyProjectData({
        v: 2,
        name: ${JSON.stringify(PROJECT)},
        canvasW: 794,
        canvasH: 1123,
        bgDataURL: noisy.toDataURL("image/png"),
        labels: [
          { id: 1, type: "num", name: "Número 1", x: 40, y: 40, fontSize: 24, ...series },
          { id: 2, type: "barcode", name: "Barras 2", x: 40, y: 100, ...series },
          { id: 3, type: "qr", name: "QR 3", x: 400, y: 100, varData: "Nro {N}", ...series },
        ],
      });
      const open = window.open;
      let printWindow = null;
      window.open = (...args) => (printWindow = open.apply(window, args));
      window.openPrintModal();
      const presetTo = document.getElementById("p-to").value;
      await window.doPrint();
      window.open = open;
      if (!printWindow) return { opened: false, presetTo };
      window.__printWindow = printWindow;
      window.__printCalls = [];
      printWindow.print = () =>
        window.__printCalls.push({
          readyState: printWindow.document.readyState,
          images: Array.from(printWindow.document.images, (img) => img.complete && img.naturalWidth > 0),
        });
      const pages = Array.from(printWindow.document.querySelectorAll(".page"), (page) => ({
        text: page.querySelector(".line").textContent,
        pictures: page.querySelectorAll("img").length,
        drawings: page.querySelectorAll(".sym > svg").length,
        background: page.querySelector("img.bg").getAttribute("src").slice(0, 5),
      }));
      return { opened: true, presetTo, pages, title: printWindow.document.title };
    })()`);
    assert.equal(answer.rejected, undefined, JSON.stringify(answer));
    const run = answer.value;
    assert.equal(run.opened, true);
    assert.equal(run.presetTo, String(SHEETS));
    assert.equal(run.title, PROJECT);
    assert.deepEqual(
      run.pages,
      ["001", "002", "003", "004"].map((text) => ({
        text,
        pictures: 2,
        drawings: 1,
        background: "blob:",
      })),
    );

    const handles = await session.waitFor(
      async () => {
        const all = await session.windowHandles();
        return all.length === 2 && all;
      },
      { what: "the print window's handle" },
    );
    assert.ok(handles.includes(mainHandle));

    await session.waitFor(
      async () =>
        (await topLevelWindows()).some(
          (w) => w.title === PROJECT && w.width > 10,
        ),
      { what: "the print window on screen" },
    );
    const printCalls = await session.waitFor(
      async () => {
        const calls = await session.execute("return window.__printCalls;");
        return calls.length > 0 && calls;
      },
      { what: "the print window's call of print", timeoutMs: 30000 },
    );
    // Every picture, the background shared by all pages included, had loaded when print was called:
    // background and QR code on each page (the barcode is a drawing within the page).
    assert.deepEqual(printCalls, [
      { readyState: "complete", images: Array(SHEETS * 2).fill(true) },
    ]);
    // The program never closes the print window.
    await new Promise((done) => setTimeout(done, 500));
    assert.equal((await session.windowHandles()).length, 2);
    assert.equal(
      await session.execute("return window.__printWindow.closed;"),
      false,
    );
  });
});
