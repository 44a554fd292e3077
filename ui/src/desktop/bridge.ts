// The desktop bridge program: loaded by the main document only when the host bridge is present.
import { API_URL } from "../account/config.ts";
import { expose } from "../expose.ts";
import { installRoutingLayer } from "./routing.ts";
import { desktopHardwareId, ensureDesktopSession, initDesktop } from "./session.ts";

/** The main document's sign-in overlay; the host's session comes from the machine identity instead. */
const SIGN_IN_OVERLAY_ID = "auth-overlay";

// A rule rather than a one-off change of the element: it holds whatever later code toggles on the
// overlay, and also for an overlay inserted after this program has run.
function keepSignInOverlayHidden(): void {
  const rule = document.createElement("style");
  rule.dataset.desktop = "sign-in";
  rule.textContent = `#${SIGN_IN_OVERLAY_ID}{display:none!important}`;
  document.head.appendChild(rule);
}

keepSignInOverlayHidden();
installRoutingLayer("late", API_URL);
expose({ initDesktop: () => initDesktop(), ensureDesktopSession: () => ensureDesktopSession() });
Object.defineProperty(window, "desktopHardwareId", {
  configurable: true,
  get: () => desktopHardwareId,
});

if (document.readyState === "loading") {
  document.addEventListener("DOMContentLoaded", () => void initDesktop(), { once: true });
} else {
  void initDesktop();
}
