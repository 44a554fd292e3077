// Loads the built designer in headless Chromium with a scripted host bridge in place of the desktop host.
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

export const APP_ORIGIN = "http://app.velumo.test";
export const DIST_DIR =
  process.env.VELUMO_UI_DIST ?? fileURLToPath(new URL("../../dist", import.meta.url));

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".json": "application/json",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".wasm": "application/wasm",
};

/** A scripted native command: return its result, or throw a string to fail it with that text. */
export type CommandHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

type MeasuredFont = { sizePx: number };

/**
 * The host's text measuring as a test host answers it when a test scripts nothing else: every
 * character is half the font size wide, a face rises 0.9 and falls 0.2 of its size.
 */
export const standInMeasure: CommandHandler = (args) => {
  const fonts = args.fonts as MeasuredFont[];
  const texts = args.texts as [number, string][];
  return {
    widths: texts.map(([font, text]) => [...text].length * fonts[font].sizePx * 0.5),
    metrics: fonts.map((f) => [f.sizePx * 0.9, f.sizePx * 0.2]),
  };
};

/** Commands every scripted host answers unless the test gives its own. */
const DEFAULT_HANDLERS: Record<string, CommandHandler> = { measure_texts: standInMeasure };

export interface OpenOptions {
  /** Scripted native commands; a command without a handler fails like an unavailable one. */
  host?: Record<string, CommandHandler>;
  /** Leave the page without a host bridge, like a plain browser. */
  noHost?: boolean;
  /** Persistent key-value store entries present before the first load. */
  storage?: Record<string, string>;
  /** Device-pixel ratio of the page. */
  deviceScaleFactor?: number;
  /** Answers for the program's text prompts, in order; null cancels. Prompts beyond these are cancelled. */
  promptAnswers?: (string | null)[];
  /**
   * Buttons to press in the program's choice questions ("Guardar", "No guardar", "Cancelar"), in
   * order. A question beyond these stays open, for the test to answer.
   */
  choiceAnswers?: string[];
  /** Extra routes answered before the store (for example a stand-in service's origin). */
  routes?: Record<string, (url: URL) => { status: number; body: string; contentType?: string }>;
  /** Viewport size; the main window's by default. */
  viewport?: { width: number; height: number };
  /** Start without a stored cookie choice, so that the consent banner comes up over the window. */
  askConsent?: boolean;
  /** Scripts run at the start of every page load, after the host bridge and before the program. */
  initScripts?: (() => void)[];
}

export interface CommandCall {
  command: string;
  args: Record<string, unknown>;
}

export interface App {
  page: Page;
  context: BrowserContext;
  /** Every native command the page asked for, in order. */
  calls: CommandCall[];
  /** Every URL the page tried to reach outside the store. */
  outsideRequests: string[];
  /** Texts of the message boxes the page showed, in order. */
  alerts(): Promise<string[]>;
  /** Texts of the prompts the page showed, in order. */
  prompts: string[];
  close(): Promise<void>;
}

let browser: Browser | undefined;

export async function launch(): Promise<Browser> {
  if (!browser) {
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--font-render-hinting=none",
      ],
    });
  }
  return browser;
}

export async function shutdown(): Promise<void> {
  await browser?.close();
  browser = undefined;
}

async function serveFromStore(pathname: string) {
  let rel = decodeURIComponent(pathname).replace(/\/$/, "").replace(/^\/+/, "");
  if (rel === "") rel = "index.html";
  const file = normalize(join(DIST_DIR, rel));
  if (!file.startsWith(normalize(DIST_DIR))) return null;
  try {
    const body = await readFile(file);
    return { body, contentType: CONTENT_TYPES[extname(file)] ?? "application/octet-stream" };
  } catch {
    return null;
  }
}

/** Opens the designer's main document, as the host would, and waits until it has loaded. */
export async function openApp(options: OpenOptions = {}, path = "/"): Promise<App> {
  const b = await launch();
  const context = await b.newContext({
    viewport: options.viewport ?? { width: 1280, height: 800 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
    locale: "es-AR",
    timezoneId: "America/Argentina/Buenos_Aires",
  });
  const calls: CommandCall[] = [];
  const outsideRequests: string[] = [];
  const prompts: string[] = [];
  const promptAnswers = [...(options.promptAnswers ?? [])];
  const choiceAnswers = [...(options.choiceAnswers ?? [])];

  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    for (const [prefix, handler] of Object.entries(options.routes ?? {})) {
      if (url.href.startsWith(prefix)) {
        const r = handler(url);
        return route.fulfill({
          status: r.status,
          body: r.body,
          contentType: r.contentType ?? "application/json",
        });
      }
    }
    if (url.origin === APP_ORIGIN) {
      const doc = await serveFromStore(url.pathname);
      if (doc) return route.fulfill({ status: 200, body: doc.body, contentType: doc.contentType });
      return route.fulfill({ status: 404, body: "" });
    }
    if (url.protocol === "data:" || url.protocol === "blob:") return route.continue();
    outsideRequests.push(url.href);
    return route.abort("internetdisconnected");
  });

  if (!options.noHost) {
    const handlers = { ...DEFAULT_HANDLERS, ...options.host };
    await context.exposeBinding("__velumoHostCall", async (_source, command, args) => {
      calls.push({ command, args });
      const handler = handlers[command];
      if (!handler) return { ok: false, error: `El comando '${command}' no está disponible` };
      try {
        return { ok: true, value: (await handler(args ?? {})) ?? null };
      } catch (error) {
        return { ok: false, error: typeof error === "string" ? error : String(error) };
      }
    });
    await context.addInitScript(() => {
      const call = (window as unknown as Record<string, Function>).__velumoHostCall;
      (window as unknown as Record<string, unknown>).velumoHost = {
        invoke: (command: string, args?: unknown) =>
          call(command, args ?? {}).then((r: { ok: boolean; value: unknown; error: string }) =>
            r.ok ? r.value : Promise.reject(r.error),
          ),
      };
    });
  }

  for (const script of options.initScripts ?? []) await context.addInitScript(script);

  // Message boxes do not hold up the page, as in the host: record them instead.
  await context.addInitScript(() => {
    const w = window as unknown as Record<string, unknown>;
    w.__alerts = [];
    w.alert = (message?: unknown) => {
      (w.__alerts as string[]).push(String(message ?? ""));
    };
  });

  if (options.storage) {
    await context.addInitScript((entries: Record<string, string>) => {
      // Seed once per run, so that a reload sees what the page itself stored.
      if (sessionStorage.getItem("__seeded") === "1") return;
      sessionStorage.setItem("__seeded", "1");
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, options.storage);
  }

  if (!options.askConsent) {
    // Elsewhere the banner would cover the bottom of the window: a choice is on record already.
    await context.addInitScript(() => {
      if (localStorage.getItem("vl_cookie_consent") === null) {
        localStorage.setItem(
          "vl_cookie_consent",
          '{"necessary":true,"analytics":false,"date":"2026-01-01T00:00:00.000Z"}',
        );
      }
    });
  }

  // The program asks for text in a dialog of its own: answered here as the user would type.
  await context.exposeBinding("__velumoPromptAnswer", (_source, message: string) => {
    prompts.push(message);
    return promptAnswers.length ? (promptAnswers.shift() ?? null) : null;
  });
  await context.exposeBinding("__velumoChoiceAnswer", () => choiceAnswers.shift() ?? null);
  await context.addInitScript(() => {
    const w = window as unknown as Record<string, (m: string) => Promise<string | null>>;
    new MutationObserver(async () => {
      const question = document.getElementById("velumo-ask-message");
      const input = document.getElementById("velumo-ask-text") as HTMLInputElement | null;
      if (question && !input && !question.dataset.answered) {
        question.dataset.answered = "1";
        const label = await w.__velumoChoiceAnswer("");
        if (label === null) return;
        [...document.querySelectorAll<HTMLButtonElement>("#velumo-ask button")]
          .find((b) => b.textContent === label)
          ?.click();
        return;
      }
      if (!input || input.dataset.answered) return;
      input.dataset.answered = "1";
      const message = document.getElementById("velumo-ask-message")?.textContent ?? "";
      const answer = await w.__velumoPromptAnswer(message);
      const buttons = [...document.querySelectorAll<HTMLButtonElement>("#velumo-ask button")];
      if (answer === null) {
        buttons.find((b) => b.dataset.askCancel !== undefined)?.click();
      } else {
        input.value = answer;
        buttons.find((b) => b.classList.contains("primary"))?.click();
      }
    }).observe(document, { childList: true, subtree: true });
  });

  const page = await context.newPage();
  page.on("dialog", async (dialog) => {
    if (dialog.type() === "prompt") {
      prompts.push(dialog.message());
      const answer = promptAnswers.length ? promptAnswers.shift() : null;
      if (answer === null || answer === undefined) await dialog.dismiss();
      else await dialog.accept(answer);
    } else {
      await dialog.dismiss();
    }
  });
  page.on("pageerror", (error) => console.error("[page error]", error.message));
  await page.goto(APP_ORIGIN + path, { waitUntil: "load" });

  return {
    page,
    context,
    calls,
    outsideRequests,
    prompts,
    alerts: () => page.evaluate(() => (window as unknown as { __alerts: string[] }).__alerts),
    close: () => context.close(),
  };
}
