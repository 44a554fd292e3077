// Starting the designer in the real program and choosing files in it as a person does.
import { startSession } from "./webdriver.mjs";

/**
 * Starts the program and waits for the designer. Message boxes stay the host's; their texts are
 * also kept in `window.__alerts` for the test to read.
 */
export async function startDesigner(options) {
  const session = await startSession(options);
  await session.waitForDesigner();
  await session.execute(`
    window.__alerts = [];
    const nativeAlert = window.alert;
    window.alert = (message) => { window.__alerts.push(String(message)); nativeAlert.call(window, message); };
    return null;`);
  return session;
}

/** Chooses `path` in the background chooser the way the system's file dialog hands it over. */
export async function chooseBackground(session, path) {
  const element = await session.command("POST", "/element", {
    using: "css selector",
    value: "#bg-upload",
  });
  await session.command("POST", `/element/${Object.values(element)[0]}/value`, { text: path });
}
