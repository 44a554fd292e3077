// The cookie consent banner and its settings dialog in the page: first start, choices, restarts.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { openApp as openHarnessApp, shutdown, type App, type OpenOptions } from "./harness.ts";

after(shutdown);

const KEY = "vl_cookie_consent";

interface Watched extends App {
  /** Diagnostic lines the page wrote that concern cookies, in order. */
  cookieLines: string[];
}

/**
 * Opens the designer and loads it once more with a recorder of the banner's class changes in place,
 * so that their times are measured from the load event of the page under test.
 */
async function openApp(options: OpenOptions = {}): Promise<Watched> {
  const app = await openHarnessApp({ ...options, askConsent: true });
  app.page.setDefaultTimeout(120_000);
  const cookieLines: string[] = [];
  app.page.on("console", (m) => {
    if (m.text().startsWith("[Cookies]")) cookieLines.push(m.text());
  });
  await app.context.addInitScript(() => {
    const w = window as any;
    w.__banner = [];
    addEventListener("load", () => (w.__loadAt = performance.now()));
    new MutationObserver((records) => {
      for (const r of records) {
        const el = r.target as Element;
        if (el.id === "cookie-banner") {
          w.__banner.push({ old: r.oldValue, cls: el.className, at: performance.now() });
        }
      }
    }).observe(document, {
      subtree: true,
      attributes: true,
      attributeFilter: ["class"],
      attributeOldValue: true,
    });
  });
  // The reload keeps the store; only the first load was seeded.
  cookieLines.length = 0;
  await app.page.reload({ waitUntil: "load" });
  return Object.assign(app, { cookieLines });
}

/** Loads the page again, as the next start of the program does. */
async function restart(app: Watched): Promise<void> {
  app.cookieLines.length = 0;
  await app.page.reload({ waitUntil: "load" });
}

const stored = (page: Page) => page.evaluate((k) => localStorage.getItem(k), KEY);
const bannerClass = (page: Page) =>
  page.evaluate(() => document.getElementById("cookie-banner")!.className);

async function waitForBanner(page: Page): Promise<void> {
  await page.waitForFunction(() =>
    document.getElementById("cookie-banner")!.classList.contains("visible"),
  );
}

async function waitForBannerGone(page: Page): Promise<void> {
  await page.waitForFunction(
    () => document.getElementById("cookie-banner")!.className === "hidden",
  );
}

/** Waits until the 800 ms of the banner's delay have certainly passed since the load event. */
async function pastBannerDelay(page: Page): Promise<void> {
  await page.waitForFunction(() => performance.now() - (window as any).__loadAt > 1500);
}

test("the first start shows the banner 800 ms after load; each choice hides it for good", async () => {
  const cases: [string, () => Promise<void>, boolean][] = [];
  const app = await openApp();
  const { page } = app;
  cases.push(
    ["Aceptar todas", () => page.getByRole("button", { name: "Aceptar todas" }).click(), true],
    ["Solo necesarias", () => page.getByRole("button", { name: "Solo necesarias" }).click(), false],
    [
      "Guardar preferencias con analíticas",
      async () => {
        await page.getByRole("button", { name: "⚙ Configurar" }).click();
        await page.locator(".ck-switch", { has: page.locator("#toggle-analytics") }).click();
        await page.getByRole("button", { name: "Guardar preferencias" }).click();
      },
      true,
    ],
    [
      "Guardar preferencias sin analíticas",
      async () => {
        await page.getByRole("button", { name: "⚙ Configurar" }).click();
        await page.getByRole("button", { name: "Guardar preferencias" }).click();
      },
      false,
    ],
  );
  try {
    for (const [what, choose, analytics] of cases) {
      await page.evaluate((k) => localStorage.removeItem(k), KEY);
      await restart(app);
      await waitForBanner(page);
      const seen = await page.evaluate(() => ({
        loadAt: (window as any).__loadAt as number,
        changes: (window as any).__banner as { old: string; cls: string; at: number }[],
      }));
      // It started out of sight: the first change takes "hidden" away.
      assert.equal(seen.changes[0]?.old, "hidden", what);
      const shown = seen.changes.find((c) => c.cls === "");
      const slid = seen.changes.find((c) => c.cls === "visible");
      assert.ok(shown && slid, what);
      assert.ok(
        shown.at - seen.loadAt >= 800,
        `${what}: shown ${shown.at - seen.loadAt} ms after load`,
      );
      assert.ok(slid.at - shown.at >= 50, what);
      assert.equal(await page.locator("#cookie-banner").isVisible(), true);

      await choose();
      await waitForBannerGone(page);
      assert.equal(await page.locator("#cookie-settings-modal").isVisible(), false, what);
      const record = JSON.parse((await stored(page))!);
      assert.deepEqual(Object.keys(record), ["necessary", "analytics", "date"], what);
      assert.equal(record.necessary, true, what);
      assert.equal(record.analytics, analytics, what);
      assert.match(record.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/, what);
      const line = analytics
        ? "[Cookies] Analytics activadas"
        : "[Cookies] Solo cookies necesarias";
      assert.deepEqual(app.cookieLines, [line], what);

      // The next start applies the stored choice and shows nothing.
      await restart(app);
      await pastBannerDelay(page);
      assert.equal(await bannerClass(page), "hidden", what);
      assert.deepEqual(await page.evaluate(() => (window as any).__banner), [], what);
      assert.deepEqual(app.cookieLines, [line], what);
    }
    // No analytics service was loaded or contacted, whatever the choice.
    assert.deepEqual(app.outsideRequests, []);
    const scripts = await page.evaluate(() =>
      Array.from(document.scripts).map((s) => new URL(s.src || location.href).origin),
    );
    assert.ok(scripts.every((o) => o === "http://app.velumo.test"));
  } finally {
    await app.close();
  }
});

test("a stored value that does not parse asks again, and the next choice overwrites it", async () => {
  const app = await openApp({ storage: { [KEY]: "{roto" } });
  const { page } = app;
  try {
    await waitForBanner(page);
    assert.deepEqual(app.cookieLines, []);
    await page.getByRole("button", { name: "Solo necesarias" }).click();
    await waitForBannerGone(page);
    assert.equal(JSON.parse((await stored(page))!).analytics, false);
  } finally {
    await app.close();
  }
});

test("the settings show the stored choice; cancelling stores nothing and leaves the banner up", async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await waitForBanner(page);
    const modal = page.locator("#cookie-settings-modal");
    const toggle = page.locator("#toggle-analytics");
    await page.getByRole("button", { name: "⚙ Configurar" }).click();
    assert.equal(await modal.isVisible(), true);
    assert.equal(await toggle.isChecked(), false);
    await page.locator(".ck-switch", { has: toggle }).click();
    assert.equal(await toggle.isChecked(), true);
    await page.getByRole("button", { name: "Cancelar" }).click();
    assert.equal(await modal.isVisible(), false);
    assert.equal(await stored(page), null);
    assert.equal(await bannerClass(page), "visible");

    // Reopening starts from the stored record again, not from the cancelled switch.
    await page.getByRole("button", { name: "⚙ Configurar" }).click();
    assert.equal(await toggle.isChecked(), false);

    // A click inside the box keeps the dialog; one on the backdrop closes it.
    await page.locator("#cookie-settings-modal .ck-lead").click();
    await page.locator("#cookie-settings-modal .ck-box").click({ position: { x: 4, y: 4 } });
    assert.equal(await modal.isVisible(), true);
    await modal.click({ position: { x: 5, y: 5 } });
    assert.equal(await modal.isVisible(), false);
    assert.equal(await stored(page), null);
    assert.equal(await bannerClass(page), "visible");

    // With a stored record the switch opens as stored.
    await page.evaluate(
      (k) =>
        localStorage.setItem(
          k,
          '{"necessary":true,"analytics":true,"date":"2026-01-01T00:00:00.000Z"}',
        ),
      KEY,
    );
    await page.evaluate(() => (window as any).openCookieSettings());
    assert.equal(await toggle.isChecked(), true);
    assert.deepEqual(app.cookieLines, []);
  } finally {
    await app.close();
  }
});

test('"Más información" opens the cookie policy of the store in a window of its own', async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await waitForBanner(page);
    const [policy] = await Promise.all([
      page.context().waitForEvent("page"),
      page.getByRole("link", { name: "Más información" }).click(),
    ]);
    await policy.waitForLoadState("load");
    assert.equal(new URL(policy.url()).pathname, "/politica-cookies.html");
    assert.equal(await policy.evaluate(() => window.opener), null);
    const text = ((await policy.locator("main").textContent()) ?? "").replace(/\s+/g, " ");
    for (const phrase of [
      "archivos recientes",
      "copia de respaldo",
      "sesión",
      "no carga ningún servicio de analíticas",
    ]) {
      assert.ok(text.toLowerCase().includes(phrase), phrase);
    }
    // The policy page itself runs no program of the designer.
    assert.equal(await policy.locator("#cookie-banner").count(), 0);
    assert.equal(await page.locator("#cookie-banner").getAttribute("class"), "visible");
    assert.deepEqual(app.outsideRequests, []);
  } finally {
    await app.close();
  }
});
