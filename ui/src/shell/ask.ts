// The program's own questions: a text prompt and a choice between buttons, drawn in the page and
// titled with the program's name. The web view's prompt() and confirm() would be titled with the
// page's address and hold up the page's only thread while they wait.
import "../styles/dialog.css";
import "./ask.css";

export const ASK_TITLE = "Velumo Desktop";

export interface AskChoice<T> {
  label: string;
  value: T;
  /** The confirming button, drawn in the accent colour; Enter picks it. */
  primary?: boolean;
}

interface Question<T> {
  message: string;
  choices: AskChoice<T>[];
  /** What Escape and closing answer: the "Cancelar" of the question. */
  cancel: T;
  /** A text field under the message, with this text in it; absent for a plain choice. */
  text?: string;
}

/** Questions wait for each other: one box at a time, answered in the order they were asked. */
let queue: Promise<unknown> = Promise.resolve();

/** The keys of the question on screen, or null while none is open. */
let questionKeys: ((e: KeyboardEvent) => void) | null = null;

// The question holds every key while it is open, so no shortcut of the main screen acts under it.
// Listening from the start, before the editing and zoom keys, lets it come first.
window.addEventListener("keydown", (e) => questionKeys?.(e), { capture: true });

function box(): HTMLElement {
  let backdrop = document.getElementById("velumo-ask");
  if (!backdrop) {
    backdrop = document.createElement("div");
    backdrop.id = "velumo-ask";
    backdrop.className = "dlg-backdrop ask-backdrop";
    backdrop.hidden = true;
    document.body.appendChild(backdrop);
  }
  return backdrop;
}

function show<T>(q: Question<T>): Promise<{ choice: T; text: string }> {
  return new Promise((answer) => {
    const backdrop = box();
    const dialog = document.createElement("div");
    dialog.className = "dlg-box ask-box";
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    dialog.setAttribute("aria-labelledby", "velumo-ask-title");

    const title = document.createElement("h3");
    title.id = "velumo-ask-title";
    title.className = "dlg-title";
    title.textContent = ASK_TITLE;
    const message = document.createElement("p");
    message.id = "velumo-ask-message";
    message.className = "ask-message";
    message.textContent = q.message;
    dialog.append(title, message);

    let input: HTMLInputElement | null = null;
    if (q.text !== undefined) {
      input = document.createElement("input");
      input.type = "text";
      input.id = "velumo-ask-text";
      input.className = "ask-text";
      input.maxLength = 60;
      input.autocomplete = "off";
      input.spellcheck = false;
      input.value = q.text;
      dialog.append(input);
    }

    const finish = (choice: T) => {
      backdrop.hidden = true;
      backdrop.replaceChildren();
      questionKeys = null;
      answer({ choice, text: input?.value ?? "" });
    };

    const actions = document.createElement("div");
    actions.className = "dlg-actions";
    let primary: HTMLButtonElement | null = null;
    for (const choice of q.choices) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = choice.primary ? "btn primary" : "btn";
      button.textContent = choice.label;
      if (Object.is(choice.value, q.cancel)) button.dataset.askCancel = "";
      button.addEventListener("click", () => finish(choice.value));
      if (choice.primary) primary = button;
      actions.append(button);
    }
    dialog.append(actions);

    questionKeys = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopImmediatePropagation();
        finish(q.cancel);
      } else if (e.key === "Enter" && primary && document.activeElement === input) {
        e.preventDefault();
        e.stopImmediatePropagation();
        primary.click();
      } else if (!dialog.contains(e.target as Node)) {
        e.stopImmediatePropagation();
      }
    };

    backdrop.replaceChildren(dialog);
    backdrop.hidden = false;
    if (input) {
      input.focus();
      input.select();
    } else {
      (primary ?? actions.querySelector("button"))?.focus();
    }
  });
}

function enqueue<T>(q: Question<T>): Promise<{ choice: T; text: string }> {
  const turn = queue.then(() => show(q));
  queue = turn.catch(() => undefined);
  return turn;
}

/** Asks for a line of text; resolves with the text, or null when the user cancels. */
export async function askText(message: string, text = ""): Promise<string | null> {
  const { choice, text: typed } = await enqueue({
    message,
    text,
    cancel: false,
    choices: [
      { label: "Cancelar", value: false },
      { label: "Aceptar", value: true, primary: true },
    ],
  });
  return choice ? typed : null;
}

/** Asks the user to pick one of `choices`; Escape answers `cancel`. */
export async function askChoice<T>(
  message: string,
  choices: AskChoice<T>[],
  cancel: T,
): Promise<T> {
  return (await enqueue({ message, choices, cancel })).choice;
}
