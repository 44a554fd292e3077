// The cookie consent banner and its settings dialog: asks once, stores the choice and reports it.
import { expose } from "../expose.ts";
import {
  buildConsent,
  CONSENT_KEY,
  consentLogLine,
  readConsent,
  type ConsentRecord,
} from "./rules.ts";
import consentMarkup from "./consent.html";
import "./consent.css";

const BANNER_DELAY_MS = 800;
/** The banner gets `visible` a moment after it is displayed, so that the slide runs. */
const SLIDE_START_MS = 50;
/** Length of the slide; the banner leaves the layout once it is out of sight. */
const SLIDE_MS = 400;

let bannerTimer: ReturnType<typeof setTimeout> | null = null;

function el<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

function storedConsent(): ConsentRecord | null {
  try {
    return readConsent(localStorage.getItem(CONSENT_KEY));
  } catch (error) {
    console.warn("[Cookies] No se pudo leer la preferencia guardada", error);
    return null;
  }
}

/** Reports the consent in force. No analytics service is part of this program: nothing is loaded. */
function applyConsent(record: Pick<ConsentRecord, "analytics">): void {
  console.log(consentLogLine(record));
}

/** Moves the banner to one state; a later move cancels the end of an earlier one. */
function moveBanner(step: () => void, delayMs: number, then: () => void): void {
  const banner = el("cookie-banner");
  if (!banner) return;
  if (bannerTimer !== null) clearTimeout(bannerTimer);
  step();
  bannerTimer = setTimeout(() => {
    bannerTimer = null;
    then();
  }, delayMs);
}

function showBanner(): void {
  const banner = el("cookie-banner");
  if (!banner) return;
  moveBanner(
    () => banner.classList.remove("hidden"),
    SLIDE_START_MS,
    () => banner.classList.add("visible"),
  );
}

function hideBanner(): void {
  const banner = el("cookie-banner");
  if (!banner) return;
  moveBanner(
    () => banner.classList.remove("visible"),
    SLIDE_MS,
    () => banner.classList.add("hidden"),
  );
}

/** Stores the choice, puts it in force and takes the banner away. */
function setConsent(analytics: boolean): void {
  const record = buildConsent(analytics, new Date());
  try {
    localStorage.setItem(CONSENT_KEY, JSON.stringify(record));
  } catch (error) {
    // The choice still holds for this run; the banner simply asks again next time.
    console.warn("[Cookies] No se pudo guardar la preferencia", error);
  }
  applyConsent(record);
  hideBanner();
}

export function acceptAll(): void {
  setConsent(true);
}

export function acceptNecessary(): void {
  setConsent(false);
}

/** Opens the settings over the banner, with the analytics switch as last stored. */
export function openCookieSettings(): void {
  const toggle = el<HTMLInputElement>("toggle-analytics");
  if (toggle) toggle.checked = storedConsent()?.analytics === true;
  el("cookie-settings-modal")?.classList.add("open");
}

/** Closes the settings without storing anything. */
export function closeCookieSettings(): void {
  el("cookie-settings-modal")?.classList.remove("open");
}

export function saveSettings(): void {
  setConsent(el<HTMLInputElement>("toggle-analytics")?.checked === true);
  closeCookieSettings();
}

function insertMarkup(): void {
  if (el("cookie-banner")) return;
  document.body.insertAdjacentHTML("beforeend", consentMarkup);
  const modal = el("cookie-settings-modal");
  modal?.addEventListener("click", (e) => {
    // Only the backdrop itself closes; a click inside the box bubbles up with another target.
    if (e.target === modal) closeCookieSettings();
  });
}

function start(): void {
  insertMarkup();
  const record = storedConsent();
  if (record) {
    applyConsent(record);
    return;
  }
  const later = () => setTimeout(showBanner, BANNER_DELAY_MS);
  if (document.readyState === "complete") later();
  else window.addEventListener("load", later, { once: true });
}

start();

expose({ acceptAll, acceptNecessary, openCookieSettings, closeCookieSettings, saveSettings });
