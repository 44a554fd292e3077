// The page facilities: the host bridge over a message handler with reply, and external links.
#include <webkit2/webkit2.h>

#include <string>
#include <variant>

#include "bridge_protocol.h"
#include "commands.h"
#include "gtk_shell.h"
#include "page_scripts.h"
#include "platform/main_thread.h"
#include "platform/url_opener.h"

namespace velumo::platform::gtk {

namespace {

// The pages the facilities are placed in: only the program's own documents.
const char* const kOwnPages[] = {"velumo://app/*", nullptr};

// Settles the page's Promise; the only place a reply reaches WebKit, always on the main thread.
void sendReply(WebKitScriptMessageReply* reply, JSCContext* context,
               const CommandOutcome& outcome) {
  const std::string text = encodeBridgeReply(outcome);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply);
}

// What the bridge handler needs for the rest of the run.
struct BridgeState {
  const CommandDispatcher* commands;
  std::string key;  // only the program's own main frame has it (see bridge_protocol.h)
  // The replies' values are made here, never in the message's context. WebKit hands each message
  // in a context it lets go of a moment later, so a reply that came later (a save dialog, a long
  // export batch) held the last reference to it, and dropping that reference tore the script
  // engine down in the middle of the event loop: the program crashed in it now and then. This one
  // lives as long as the process and is never torn down.
  JSCContext* replies;
};

gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
  const auto* bridge = static_cast<const BridgeState*>(data);
  const CommandDispatcher* commands = bridge->commands;
  webkit_script_message_reply_ref(reply);
  JSCContext* context = bridge->replies;

  std::string text;
  if (jsc_value_is_string(message)) {
    char* raw = jsc_value_to_string(message);
    text = raw;
    g_free(raw);
  }
  auto call = parseBridgeCall(text, bridge->key);
  if (auto* refused = std::get_if<std::string>(&call)) {
    sendReply(reply, context, CommandOutcome::failure(*refused));
    return TRUE;
  }
  auto& bridgeCall = std::get<BridgeCall>(call);
  commands->invoke(
      bridgeCall.command, std::move(bridgeCall.args), [reply, context](CommandOutcome outcome) {
        runOnMainThread(
            [reply, context, outcome = std::move(outcome)] { sendReply(reply, context, outcome); });
      });
  return TRUE;
}

// Any frame can post to this handler (a data: frame, a frame of another origin), so a message
// counts only with the run's key, which only the main frame of the program's own pages holds.
void onExternalLink(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto* bridge = static_cast<const BridgeState*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* raw = jsc_value_to_string(value);
  const std::string message(raw);
  g_free(raw);
  if (auto address = parseExternalLink(message, bridge->key)) openExternalUrl(*address);
}

// The scripts go into the main frame of the program's own pages only, never into sub-frames.
void addScript(WebKitUserContentManager* manager, std::string_view source) {
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void installPageFacilities(WebKitUserContentManager* manager, const CommandDispatcher& commands) {
  const std::string bridgeName(kBridgeHandlerName);
  const std::string linkName(kExternalLinkHandlerName);
  // Lives as long as the content manager, which lives for the whole run.
  auto* bridge = new BridgeState{&commands, newBridgeKey(), jsc_context_new()};
  g_object_set_data_full(G_OBJECT(manager), "velumo-bridge", bridge,
                         [](gpointer p) { delete static_cast<BridgeState*>(p); });
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, bridgeName.c_str(), nullptr);
  g_signal_connect(manager, ("script-message-with-reply-received::" + bridgeName).c_str(),
                   G_CALLBACK(onBridgeMessage), bridge);
  webkit_user_content_manager_register_script_message_handler(manager, linkName.c_str());
  g_signal_connect(manager, ("script-message-received::" + linkName).c_str(),
                   G_CALLBACK(onExternalLink), bridge);
  addScript(manager, bridgeScript(bridge->key));
  addScript(manager, externalLinkScript(bridge->key));
}

}  // namespace velumo::platform::gtk
