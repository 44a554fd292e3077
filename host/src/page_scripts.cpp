// The scripts the host places in every page before the page's own program runs.
#include "page_scripts.h"

namespace velumo {

std::string bridgeScript(std::string_view key) {
  // The reply is always a JSON text so that a refusal reaches the page as the plain error
  // string, never wrapped in an Error object. The key lives only in this closure: invoke's own
  // source names it without holding it.
  std::string script = R"JS((() => {
  "use strict";
  const key = "@KEY@";
  if (window.velumoHost) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velumoBridge;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      let message;
      try {
        message = stringify({
          key: key,
          command: command,
          args: args === undefined ? null : args,
        });
      } catch (error) {
        reject("Argumentos no válidos: " + String(error && error.message ? error.message : error));
        return;
      }
      post(message).then(
        (text) => {
          const reply = parse(text);
          if (reply.ok) resolve(reply.value);
          else reject(reply.error);
        },
        (error) => reject(String(error && error.message ? error.message : error)),
      );
    });
  Object.defineProperty(window, "velumoHost", {
    value: Object.freeze({ invoke }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
)JS";
  // The key is hexadecimal, so it needs no escaping inside the string literal.
  script.replace(script.find("@KEY@"), 5, key);
  return script;
}

std::string externalLinkScript(std::string_view key) {
  // Registered on window at document start, so the page's own handlers on the link and its
  // ancestors have run (and may have called preventDefault) before this one looks at the click.
  std::string script = R"JS((() => {
  "use strict";
  const key = "@KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velumoOpenExternal;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  const linkOf = (event) => {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (const node of path) {
      if (node && node.nodeType === 1 && (node.localName === "a" || node.localName === "area")) {
        return node;
      }
    }
    return null;
  };
  window.addEventListener("click", (event) => {
    if (event.button !== 0 || event.defaultPrevented) return;
    if (event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (!link || !link.hasAttribute("href")) return;
    const address = link.href;
    if (!address) return;
    const newWindow = (link.getAttribute("target") || "").toLowerCase() === "_blank";
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;
    let scheme;
    try {
      scheme = new URL(address).protocol;
    } catch (error) {
      return;
    }
    if (!schemes.includes(scheme)) return;
    event.preventDefault();
    post(stringify({ key: key, address: address }));
  });
})();
)JS";
  // The key is hexadecimal, so it needs no escaping inside the string literal.
  script.replace(script.find("@KEY@"), 5, key);
  return script;
}

}  // namespace velumo
