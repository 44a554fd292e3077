// The account subsystem: inserts the user menu and the sign-in overlay, makes its operations global
// and, once the main program has built the screen, runs the saved-session check.
import "./account.css";
import markup from "./account.html";
import { expose } from "../expose.ts";
import { apiRequest } from "./api.ts";
import { connectUserMenuClosing, toggleUserMenu } from "./badge.ts";
import { API_URL } from "./config.ts";
import { doLogout } from "./logout.ts";
import { checkSavedSession, onAuthSuccess } from "./session.ts";
import { session } from "./state.ts";

export { apiRequest, checkSavedSession };

document.body.insertAdjacentHTML("beforeend", markup);
connectUserMenuClosing();
expose({ API_URL, apiRequest, onAuthSuccess, doLogout, toggleUserMenu, checkSavedSession });
// The session variables are read by name from the page's global scope, always live.
for (const name of ["authToken", "currentUser"] as const) {
  Object.defineProperty(window, name, { configurable: true, get: () => session[name] });
}

// The check is the last step of start-up: a timer lets the main program finish building first.
// Calling it from the main program as well is harmless; it runs once.
setTimeout(() => {
  checkSavedSession().catch((error) => console.error("Saved-session check:", error));
}, 0);
