// The template gallery and template backgrounds on the page.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { jsPDF } from "jspdf";
import type { Page } from "playwright-core";
import { openApp as openHarnessApp, shutdown } from "./harness.ts";

after(shutdown);

/** The machine may be busy with other work: waits are bounded generously, never by timing. */
async function openApp() {
  const app = await openHarnessApp();
  app.page.setDefaultTimeout(120_000);
  return app;
}

const BLUE = [0x1a, 0x56, 0xdb];
const WHITE = [255, 255, 255];

function cards(page: Page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll("#templates-grid .tpl-card")).map((card) => {
      const img = card.querySelector("img") as HTMLImageElement;
      return {
        text: Array.from(card.querySelectorAll("div")).map((d) => d.textContent),
        src: new URL(img.src).pathname,
      };
    }),
  );
}

function record(page: Page) {
  return page.evaluate(() => {
    const { ts: _ts, ...rest } = (window as any).getProjectData();
    return rest;
  });
}

/** The pixel size of the background data URL and its colours at the given page points. */
function inspectBackground(page: Page, points: [number, number][]) {
  return page.evaluate(async (points) => {
    const url = (window as any).getProjectData().bgDataURL as string | null;
    if (!url) return null;
    const img = new Image();
    img.src = url;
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
  }, points);
}

test("the gallery shows the four templates in order, the same each time it opens", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const modal = page.locator("#templates-modal");
    assert.equal(await modal.isVisible(), false);
    await page.getByRole("button", { name: "📋 Plantillas" }).click();
    assert.equal(await modal.isVisible(), true);
    assert.equal(await modal.locator("h2").textContent(), "📋 Plantillas prediseñadas");
    const expected = [
      { text: ["Recibo", "Comprobante de pago"], src: "/templates/recibo.svg" },
      { text: ["Albarán", "Nota de entrega"], src: "/templates/albaran.svg" },
      { text: ["Factura", "Factura comercial"], src: "/templates/factura.svg" },
      { text: ["Proforma", "Factura proforma"], src: "/templates/proforma.svg" },
    ];
    assert.deepEqual(await cards(page), expected);

    // Every card's background is served from the store and decodes at A4 300 dpi.
    await page.waitForFunction(() =>
      Array.from(document.querySelectorAll<HTMLImageElement>("#templates-grid img")).every(
        (i) => i.complete,
      ),
    );
    const sizes = await page.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLImageElement>("#templates-grid img")).map((i) => [
        i.naturalWidth,
        i.naturalHeight,
      ]),
    );
    assert.deepEqual(sizes, Array(4).fill([2480, 3508]));

    const before = await record(page);
    await modal.getByRole("button", { name: "✕" }).click();
    assert.equal(await modal.isVisible(), false);
    assert.deepEqual(await record(page), before);

    await page.evaluate(() => (window as any).openTemplatesModal());
    assert.deepEqual(await cards(page), expected);
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});

test("choosing a card closes the gallery and opens the wizard for that template only", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    // Each opening of the wizard titles it after its template.
    await page.evaluate(() => {
      const w = window as any;
      w.__wizardOpened = [];
      new MutationObserver((changes) => {
        for (const change of changes) {
          const target = change.target as Element;
          if (target.id === "wz-title") w.__wizardOpened.push(target.textContent);
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    const before = await record(page);
    await page.evaluate(() => (window as any).openTemplatesModal());
    await page.locator(".tpl-card", { hasText: "Albarán" }).click();
    assert.equal(await page.locator("#templates-modal").isVisible(), false);
    await page.waitForFunction(() => (window as any).__wizardOpened.length > 0);
    await page.evaluate(() => (window as any).applyTemplate("no-existe"));
    assert.deepEqual(await page.evaluate(() => (window as any).__wizardOpened), [
      "Configurar: Albarán",
    ]);
    assert.deepEqual(await record(page), before);
  } finally {
    await app.close();
  }
});

test("a template background on an A4 page fills it exactly and is kept at 794 × 1123", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const applied = await page.evaluate(() =>
      (window as any).loadBgFromUrl("/templates/factura.svg"),
    );
    assert.equal(applied, true);
    // Top bar, a point inside the page, bottom bar, bottom-right corner.
    const bg = await inspectBackground(page, [
      [10, 10],
      [400, 900],
      [400, 1100],
      [788, 1117],
    ]);
    assert.deepEqual(bg, { width: 794, height: 1123, colours: [BLUE, WHITE, BLUE, BLUE] });
    const rec = await record(page);
    assert.deepEqual([rec.canvasW, rec.canvasH], [794, 1123]);
    assert.equal(await page.locator("#empty-state").isVisible(), false);
    assert.equal(await page.locator("#pdf-nav").isVisible(), false);
  } finally {
    await app.close();
  }
});

test("a template background that cannot be loaded leaves the previous background in place", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.evaluate(() => (window as any).loadBgFromUrl("/templates/recibo.svg"));
    const before = await record(page);
    assert.notEqual(before.bgDataURL, null);
    const applied = await page.evaluate(() =>
      (window as any).loadBgFromUrl("/templates/no-existe.svg"),
    );
    assert.equal(applied, false);
    assert.deepEqual(await record(page), before);
    assert.deepEqual(await app.alerts(), []);
  } finally {
    await app.close();
  }
});

test("a template background forgets an open PDF and is stretched over the page as it is", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const pdf = Buffer.from(new jsPDF({ unit: "pt", format: "a4" }).output("arraybuffer"));
    await page.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
      await (window as any).loadPDF(new File([bytes], "plano.pdf", { type: "application/pdf" }));
    }, pdf.toString("base64"));
    assert.equal(await page.locator("#pdf-nav").isVisible(), true);
    assert.equal(
      await page.evaluate(() => (window as any).loadBgFromUrl("/templates/recibo.svg")),
      true,
    );
    assert.equal(await page.locator("#pdf-nav").isVisible(), false);
    assert.equal(await page.evaluate(() => (window as any).pdfDoc), null);
    // The PDF's A4 page made the page A4; the template is stretched over it as it stands.
    const rec = await record(page);
    assert.deepEqual([rec.canvasW, rec.canvasH], [794, 1123]);
    const bg = await inspectBackground(page, [[600, 40]]);
    assert.deepEqual(bg, { width: 794, height: 1123, colours: [BLUE] });
  } finally {
    await app.close();
  }
});
