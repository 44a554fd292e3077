// Web views and their windows: message boxes, new windows opened by pages, printing, navigation.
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
  // The program's documents, print windows written by the page, and what downloads start from.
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

// The print document names its paper, "width height" in millimetres, in this meta element.
constexpr const char* kPaperScript =
    "(function(){var m=document.querySelector('meta[name=\"velumo-page-mm\"]');"
    "return m?String(m.content):'';})()";

// Paper sizes the dialog is preset with; anything else keeps the dialog's own defaults.
constexpr double kPaperMinMm = 1;
constexpr double kPaperMaxMm = 5000;

// "210 297" → {210, 297}; false for anything that is not two sizes in range.
bool parsePaperMm(const char* text, double& widthMm, double& heightMm) {
  if (text == nullptr) return false;
  char* end = nullptr;
  widthMm = g_ascii_strtod(text, &end);
  if (end == text) return false;
  const char* rest = end;
  heightMm = g_ascii_strtod(rest, &end);
  if (end == rest) return false;
  while (g_ascii_isspace(*end)) ++end;
  const auto inRange = [](double mm) { return mm >= kPaperMinMm && mm <= kPaperMaxMm; };
  return *end == '\0' && inRange(widthMm) && inRange(heightMm);
}

// One page per sheet at the page's own size: paper of exactly that size, no margins, 100 %. The
// system dialog starts from these, so its defaults print true to size; the user may still change
// them.
void presetPaper(WebKitPrintOperation* operation, double widthMm, double heightMm) {
  GtkPaperSize* paper =
      gtk_paper_size_new_custom("velumo-page", "Página del diseño", widthMm, heightMm, GTK_UNIT_MM);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(operation, setup);

  GtkPrintSettings* current = webkit_print_operation_get_print_settings(operation);
  GtkPrintSettings* settings =
      current != nullptr ? gtk_print_settings_copy(current) : gtk_print_settings_new();
  gtk_print_settings_set_paper_size(settings, paper);
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_print_settings_set_scale(settings, 100);
  gtk_print_settings_set_number_up(settings, 1);
  webkit_print_operation_set_print_settings(operation, settings);

  g_object_unref(settings);
  g_object_unref(setup);
  gtk_paper_size_free(paper);
}

void runPrintDialog(WebKitWebView* view, WebKitPrintOperation* operation) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
}

void onPaperRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* operation = static_cast<WebKitPrintOperation*>(data);
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  double widthMm = 0;
  double heightMm = 0;
  if (value != nullptr && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    if (parsePaperMm(text, widthMm, heightMm)) presetPaper(operation, widthMm, heightMm);
    g_free(text);
  }
  // A page that names no paper (or cannot be asked) still prints, with the dialog's own defaults.
  if (error != nullptr) g_error_free(error);
  if (value != nullptr) g_object_unref(value);
  runPrintDialog(view, operation);
  g_object_unref(operation);
}

// The page's print(): WebKit's print operation with the system's print dialog, over the page's
// own window; the user prints to a printer or to a PDF file from there. The dialog opens once the
// page has said which paper it is made for.
gboolean onPrint(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  webkit_web_view_evaluate_javascript(view, kPaperScript, -1, nullptr, nullptr, nullptr,
                                      onPaperRead, g_object_ref(operation));
  return TRUE;
}

GtkWidget* onCreate(WebKitWebView* opener, WebKitNavigationAction*, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  WebKitWebView* view = createWebView(shell, opener);
  createSecondaryWindow(shell, view);
  return GTK_WIDGET(view);
}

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
  g_signal_connect(view, "create", G_CALLBACK(onCreate), &shell);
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
