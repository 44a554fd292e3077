// Web views and their windows: message boxes, windows a WebDriver session opens, navigation.
#include <webkit2/webkit2.h>

#include <string>

#include "external_links.h"
#include "gtk_shell.h"
#include "platform/message_box.h"
#include "platform/url_opener.h"

namespace velumo::platform::gtk {

namespace {

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) {
    return FALSE;  // confirm and prompt keep WebKit's own modal dialogs, which return the answer
  }
  showMessageBox(webkit_script_dialog_get_message(dialog));
  return TRUE;  // handled: the page's alert() returns at once
}

bool isPageScheme(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);
  if (scheme == nullptr) return false;
  const std::string name(scheme);  // interned and lower-cased by GLib
  // The program's documents, and what downloads start from.
  return name == kDocumentScheme || name == "about" || name == "blob" || name == "data";
}

// The bridge's message handler is visible to every page a view shows, so a view never leaves
// the program's own documents: an outside address in the top frame goes to the desktop instead.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || isPageScheme(uri)) return FALSE;
  if (webkit_navigation_action_is_user_gesture(action) && isExternalLinkAddress(uri)) {
    openExternalUrl(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Pages are printed by the host from the designer's layouts (print commands); a page's own
// print() would print the designer's screen, so it does nothing.
gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

void onTitleChanged(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title != nullptr && *title ? title : "Velumo Desktop");
}

}  // namespace

WebKitWebView* createWebView(ShellState& shell, WebKitWebView* related) {
  WebKitWebView* view;
  if (related != nullptr) {
    // A related view shares the opener's web process, and with it whether automation drives it.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                        shell.settings, "user-content-manager",
                                        shell.contentManager, nullptr));
  } else {
    view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context, "settings",
                                     shell.settings, "user-content-manager", shell.contentManager,
                                     "is-controlled-by-automation", shell.automation, nullptr));
  }
  g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(onPrint), nullptr);
  return view;
}

GtkWindow* createSecondaryWindow(ShellState&, WebKitWebView* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Velumo Desktop");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  gtk_window_set_icon_list(GTK_WINDOW(window), programIcons());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "notify::title", G_CALLBACK(onTitleChanged), window);
  g_signal_connect_swapped(view, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  // The page closes its window (window.close) or the user does; the program never does.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  return GTK_WINDOW(window);
}

}  // namespace velumo::platform::gtk
