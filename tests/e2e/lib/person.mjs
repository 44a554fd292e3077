// What a person does in the window, one action at a time, through WebDriver: a click on an element,
// a text typed into a field. A log of named actions lets a test count them.

/** The WebDriver reference of the element `selector` finds. */
export async function elementOf(session, selector) {
  const found = await session.command("POST", "/element", {
    using: "css selector",
    value: selector,
  });
  return Object.values(found)[0];
}

/** Clicks the element `selector` finds, at its centre. */
export async function clickOn(session, selector) {
  await session.command("POST", `/element/${await elementOf(session, selector)}/click`, {});
}

/** A field's text replaced by `text`; `enter` commits it with Enter, as in a one-line field. */
export async function typeInto(session, selector, text, { enter = true } = {}) {
  const id = await elementOf(session, selector);
  await session.command("POST", `/element/${id}/clear`, {});
  await session.command("POST", `/element/${id}/value`, {
    text: text + (enter ? "\uE007" : ""),
  });
}

/** A list of the actions done, each recorded by name before it runs. */
export function actionLog() {
  const names = [];
  return {
    names,
    act: async (name, run) => {
      names.push(name);
      await run();
    },
    toString: () => `${names.length} acciones:\n` + names.map((a, k) => `${k + 1}. ${a}`).join("\n"),
  };
}
