// Page backgrounds from picture files and PDF pages: page size, PDF page choice, failures and removal.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { jsPDF } from "jspdf";
import type { Page } from "playwright-core";
import { openApp as openHarnessApp, shutdown, type App } from "./harness.ts";

after(shutdown);

/** The machine may be busy with other work: waits are bounded generously, never by timing. */
async function openApp() {
  const app = await openHarnessApp();
  app.page.setDefaultTimeout(120_000);
  return app;
}

/** Fill colours of the three PDF pages, drawn as a 200 pt square at each page's top-left corner. */
const PAGE_COLOURS: [number, number, number][] = [
  [255, 0, 0],
  [0, 160, 0],
  [0, 0, 255],
];

/** A three-page A4 PDF (595.28 × 841.89 points a page), each page marked by its colour. */
function threePageA4Pdf(): string {
  const pdf = new jsPDF({ unit: "pt", format: "a4" });
  PAGE_COLOURS.forEach((colour, i) => {
    if (i > 0) pdf.addPage("a4");
    pdf.setFillColor(...colour);
    pdf.rect(0, 0, 200, 200, "F");
    pdf.text("Página " + (i + 1), 300, 400);
  });
  return Buffer.from(pdf.output("arraybuffer")).toString("base64");
}

const DAMAGED_PDF = Buffer.from(
  "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\n%%EOF",
).toString("base64");

/**
 * A three-page PDF whose page tree points one page at an object that does not exist: the document
 * opens and reports three pages, but that page cannot be got. Same length, so the offsets hold.
 */
function pdfWithBrokenPage(which: 1 | 3): string {
  const pdf = new jsPDF({ unit: "pt", format: "a4" });
  pdf.text("uno", 100, 100);
  pdf.addPage("a4");
  pdf.text("dos", 100, 100);
  pdf.addPage("a4");
  pdf.text("tres", 100, 100);
  const text = Buffer.from(pdf.output("arraybuffer")).toString("latin1");
  const kids = "/Kids [3 0 R 5 0 R 7 0 R ]";
  assert.ok(text.includes(kids), "fixture: the page tree is laid out as expected");
  const broken = which === 1 ? "/Kids [98 0 R 5 0 R 7 0 R]" : "/Kids [3 0 R 5 0 R 98 0 R]";
  return Buffer.from(text.replace(kids, broken), "latin1").toString("base64");
}

let pdfBase64 = "";
/** A 3000 × 2000 PNG, red on its left half and green on its right half. */
let pictureBase64 = "";

before(async () => {
  pdfBase64 = threePageA4Pdf();
  const app = await openApp();
  try {
    pictureBase64 = await app.page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 3000;
      c.height = 2000;
      const ctx = c.getContext("2d")!;
      ctx.fillStyle = "#ff0000";
      ctx.fillRect(0, 0, 1500, 2000);
      ctx.fillStyle = "#00ff00";
      ctx.fillRect(1500, 0, 1500, 2000);
      return c.toDataURL("image/png").split(",")[1];
    });
  } finally {
    await app.close();
  }
});

/** Chooses a file in `bg-upload` as the user would; `type` "" is a file the system gave no type. */
async function chooseBackground(page: Page, name: string, type: string, base64: string) {
  await page.evaluate(
    ({ name, type, base64 }) => {
      const bytes = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
      const input = document.getElementById("bg-upload") as HTMLInputElement;
      const files = new DataTransfer();
      files.items.add(new File([bytes], name, type ? { type } : {}));
      input.files = files.files;
      input.dispatchEvent(new Event("change", { bubbles: true }));
    },
    { name, type, base64 },
  );
}

interface Snapshot {
  canvasW: number;
  canvasH: number;
  bgDataURL: string | null;
  labels: number;
  fieldW: string;
  fieldH: string;
  info: string;
  pdfBar: boolean;
  pageInfo: string;
  emptyState: boolean;
  loading: boolean;
  chooserValue: string;
}

function snapshot(page: Page): Promise<Snapshot> {
  return page.evaluate(() => {
    const rec = (window as any).getProjectData();
    const el = (id: string) => document.getElementById(id) as HTMLInputElement;
    return {
      canvasW: rec.canvasW,
      canvasH: rec.canvasH,
      bgDataURL: rec.bgDataURL,
      labels: rec.labels.length,
      fieldW: el("canvas-w").value,
      fieldH: el("canvas-h").value,
      info: el("st-info").textContent ?? "",
      pdfBar: !el("pdf-nav").hidden,
      pageInfo: el("pdf-page-info").textContent ?? "",
      emptyState: !el("empty-state").hidden,
      loading: !el("loading").hidden,
      chooserValue: el("bg-upload").value,
    };
  });
}

/** Decodes a data URL in the page: its pixel size and the colours at the given points. */
function inspectPicture(page: Page, dataURL: string, points: [number, number][] = []) {
  return page.evaluate(
    async ({ dataURL, points }) => {
      const img = new Image();
      img.src = dataURL;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext("2d")!;
      ctx.drawImage(img, 0, 0);
      const colours = points.map(([x, y]) =>
        Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3)),
      );
      return { width: img.naturalWidth, height: img.naturalHeight, colours };
    },
    { dataURL, points },
  );
}

async function waitUntilIdle(page: Page) {
  await page.waitForFunction(() => document.getElementById("loading")?.hidden === true);
}

async function loadPicture(app: App) {
  await chooseBackground(app.page, "plano.png", "image/png", pictureBase64);
  await app.page.waitForFunction(
    () =>
      (window as any).getProjectData().bgDataURL !== null &&
      (document.getElementById("canvas-w") as HTMLInputElement).value === "794",
  );
}

test("a 3000 × 2000 picture gives a page of its pixel size, shown as 794 × 529 mm", async () => {
  const app = await openApp();
  try {
    await loadPicture(app);
    const s = await snapshot(app.page);
    assert.deepEqual([s.canvasW, s.canvasH, s.fieldW, s.fieldH], [3000, 2000, "794", "529"]);
    assert.equal(s.emptyState, false);
    assert.equal(s.pdfBar, false);
    const pic = await inspectPicture(app.page, s.bgDataURL!, [
      [100, 1000],
      [2900, 1000],
    ]);
    assert.match(s.bgDataURL!, /^data:image\/png;base64,/);
    assert.deepEqual(pic, {
      width: 3000,
      height: 2000,
      colours: [
        [255, 0, 0],
        [0, 255, 0],
      ],
    });
    const surface = await app.page.evaluate(() => {
      const c = document.getElementById("bg-canvas") as HTMLCanvasElement;
      return [c.style.width, c.style.height];
    });
    assert.deepEqual(surface, ["3000px", "2000px"]);
  } finally {
    await app.close();
  }
});

test("the chooser is emptied at once, so the same picture chosen twice applies twice", async () => {
  const app = await openApp();
  try {
    await loadPicture(app);
    assert.equal((await snapshot(app.page)).chooserValue, "");
    await app.page.evaluate(() => (window as any).clearBg());
    assert.equal((await snapshot(app.page)).bgDataURL, null);
    await loadPicture(app);
    const s = await snapshot(app.page);
    assert.notEqual(s.bgDataURL, null);
    assert.equal(s.chooserValue, "");
    assert.deepEqual([s.canvasW, s.canvasH], [3000, 2000]);
  } finally {
    await app.close();
  }
});

test("a file that is not a picture changes nothing and says so in Spanish", async () => {
  const app = await openApp();
  try {
    await loadPicture(app);
    const before = await snapshot(app.page);
    await app.page.evaluate(async () => {
      const file = new File([new Uint8Array([1, 2, 3, 4])], "roto.png", { type: "image/png" });
      await (window as any).loadImageFile(file);
    });
    assert.deepEqual(await snapshot(app.page), before);
    assert.deepEqual(await app.alerts(), [
      "«roto.png» no es una imagen que Velumo pueda leer (se aceptan PNG, JPEG, GIF, WebP, BMP, SVG o PDF).",
    ]);
  } finally {
    await app.close();
  }
});

test("a picture too large to draw is refused with a message and changes nothing", async () => {
  const app = await openApp();
  try {
    await loadPicture(app);
    const before = await snapshot(app.page);
    const huge =
      '<svg xmlns="http://www.w3.org/2000/svg" width="40000" height="40000"><rect width="10" height="10"/></svg>';
    await chooseBackground(
      app.page,
      "enorme.svg",
      "image/svg+xml",
      Buffer.from(huge).toString("base64"),
    );
    await app.page.waitForFunction(() => (window as any).__alerts.length > 0);
    assert.deepEqual(await app.alerts(), [
      "La imagen «enorme.svg» mide 40000 × 40000 píxeles (1600 megapíxeles); el máximo es 200 megapíxeles.",
    ]);
    assert.deepEqual(await snapshot(app.page), before);
  } finally {
    await app.close();
  }
});

test("a three-page PDF: the bar pages within 1..3 and the page takes the PDF page's size in mm", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await chooseBackground(page, "plano.pdf", "application/pdf", pdfBase64);
    await page.waitForFunction(
      () => document.getElementById("pdf-page-info")?.textContent === "1 / 3",
    );
    await waitUntilIdle(page);
    let s = await snapshot(page);
    assert.equal(s.pdfBar, true);
    assert.equal(s.info, "PDF: pág 1/3");
    // An A4 page (595.28 × 841.89 points) makes an A4 page: 794 × 1123 page px, 210 × 297 mm.
    assert.deepEqual([s.canvasW, s.canvasH, s.fieldW, s.fieldH], [794, 1123, "210", "297"]);
    assert.equal(s.emptyState, false);
    let pic = await inspectPicture(page, s.bgDataURL!, [[50, 50]]);
    assert.deepEqual(pic, { width: 1190, height: 1683, colours: [PAGE_COLOURS[0]] });

    await page.evaluate(() => (window as any).pdfPageNav(-1));
    s = await snapshot(page);
    assert.deepEqual([s.pageInfo, s.info, s.loading], ["1 / 3", "PDF: pág 1/3", false]);

    const next = page.locator("#pdf-nav button", { hasText: "▶" });
    for (const expected of ["2 / 3", "3 / 3"]) {
      await next.click();
      await page.waitForFunction(
        (t) => document.getElementById("pdf-page-info")?.textContent === t,
        expected,
      );
      await waitUntilIdle(page);
    }
    const atLast = await snapshot(page);
    await page.evaluate(() => (window as any).pdfPageNav(1));
    s = await snapshot(page);
    assert.deepEqual(s, atLast);
    assert.deepEqual([s.pageInfo, s.info], ["3 / 3", "PDF: pág 3/3"]);
    pic = await inspectPicture(page, s.bgDataURL!, [[50, 50]]);
    assert.deepEqual(pic.colours, [PAGE_COLOURS[2]]);
    assert.deepEqual(await app.alerts(), []);
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});

test("a file named plano.PDF with no type opens as a PDF", async () => {
  const app = await openApp();
  try {
    await chooseBackground(app.page, "plano.PDF", "", pdfBase64);
    await app.page.waitForFunction(
      () => document.getElementById("pdf-page-info")?.textContent === "1 / 3",
    );
    await waitUntilIdle(app.page);
    const s = await snapshot(app.page);
    assert.equal(s.pdfBar, true);
    assert.equal(s.fieldW, "210");
  } finally {
    await app.close();
  }
});

test("a damaged PDF shows its reason and the previous background, page and labels stay", async () => {
  const app = await openApp();
  try {
    await loadPicture(app);
    const before = await snapshot(app.page);
    await chooseBackground(app.page, "roto.pdf", "application/pdf", DAMAGED_PDF);
    await app.page.waitForFunction(() => (window as any).__alerts.length > 0);
    const [message, ...rest] = await app.alerts();
    assert.deepEqual(rest, []);
    assert.ok(message.startsWith("Error al cargar el PDF: "), message);
    assert.ok(message.length > "Error al cargar el PDF: ".length, "the reason follows the text");
    await waitUntilIdle(app.page);
    assert.deepEqual(await snapshot(app.page), before);
  } finally {
    await app.close();
  }
});

test("a damaged PDF while another PDF is open leaves that PDF and its page in place", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await chooseBackground(page, "plano.pdf", "application/pdf", pdfBase64);
    await page.waitForFunction(
      () => document.getElementById("pdf-page-info")?.textContent === "1 / 3",
    );
    await waitUntilIdle(page);
    await page.evaluate(() => (window as any).pdfPageNav(1));
    const before = await snapshot(page);
    await chooseBackground(page, "roto.pdf", "application/pdf", DAMAGED_PDF);
    await page.waitForFunction(() => (window as any).__alerts.length > 0);
    await waitUntilIdle(page);
    assert.deepEqual(await snapshot(page), before);
    await page.evaluate(() => (window as any).pdfPageNav(1));
    assert.equal((await snapshot(page)).pageInfo, "3 / 3");
  } finally {
    await app.close();
  }
});

test("a picture after a PDF page forgets the PDF: the bar hides and page choice does nothing", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await chooseBackground(page, "plano.pdf", "application/pdf", pdfBase64);
    await page.waitForFunction(
      () => document.getElementById("pdf-page-info")?.textContent === "1 / 3",
    );
    await waitUntilIdle(page);
    await loadPicture(app);
    const s = await snapshot(page);
    assert.equal(s.pdfBar, false);
    assert.equal(await page.evaluate(() => (window as any).pdfDoc), null);
    await page.evaluate(() => (window as any).pdfPageNav(1));
    assert.deepEqual(await snapshot(page), s);
  } finally {
    await app.close();
  }
});

test("removing the background keeps the page size and the labels; without labels the notice returns", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await loadPicture(app);
    await page.evaluate(() => (window as any).addLabel("num"));
    await page.evaluate(() => (window as any).clearBg());
    let s = await snapshot(page);
    assert.deepEqual(
      [s.canvasW, s.canvasH, s.fieldW, s.fieldH, s.bgDataURL, s.labels, s.info, s.emptyState],
      [3000, 2000, "794", "529", null, 1, "Sin fondo", false],
    );
    assert.equal(await page.locator("#lbl-1").count(), 1);
    const white = await page.evaluate(() => {
      const c = document.getElementById("bg-canvas") as HTMLCanvasElement;
      return Array.from(c.getContext("2d")!.getImageData(100, 100, 1, 1).data);
    });
    assert.deepEqual(white, [255, 255, 255, 255]);

    await page.evaluate(() => (window as any).deleteLabel(1));
    await page.evaluate(() => (window as any).clearBg());
    s = await snapshot(page);
    assert.equal(s.labels, 0);
    assert.equal(s.emptyState, true);
  } finally {
    await app.close();
  }
});

test("a PDF page that cannot be rendered is reported and the page before it stays", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await chooseBackground(page, "plano.pdf", "application/pdf", pdfWithBrokenPage(3));
    await page.waitForFunction(
      () => document.getElementById("pdf-page-info")?.textContent === "1 / 3",
    );
    await waitUntilIdle(page);
    await page.evaluate(() => (window as any).pdfPageNav(1));
    const before = await snapshot(page);
    assert.equal(before.info, "PDF: pág 2/3");
    await page.evaluate(() => (window as any).pdfPageNav(1));
    const alerts = await app.alerts();
    assert.equal(alerts.length, 1);
    assert.match(alerts[0], /^Error al renderizar página del PDF: .+/);
    assert.deepEqual(await snapshot(page), before);
    assert.equal(await page.evaluate(() => (window as any).pdfCurrentPage), 2);
  } finally {
    await app.close();
  }
});

test("a PDF whose first page cannot be rendered leaves the previous background and no page bar", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await loadPicture(app);
    const before = await snapshot(page);
    await chooseBackground(page, "plano.pdf", "application/pdf", pdfWithBrokenPage(1));
    await page.waitForFunction(() => (window as any).__alerts.length > 0);
    await waitUntilIdle(page);
    const alerts = await app.alerts();
    assert.equal(alerts.length, 1);
    assert.match(alerts[0], /^Error al renderizar página del PDF: .+/);
    assert.deepEqual(await snapshot(page), before);
    assert.equal(await page.evaluate(() => (window as any).pdfDoc), null);
  } finally {
    await app.close();
  }
});
