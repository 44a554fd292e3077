// The GTK/WebKitGTK window shell: display, web context, main window and event loop.
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "build_settings.h"
#include "document_store.h"
#include "gtk_shell.h"
#include "platform/main_thread.h"
#include "platform/shell.h"

namespace velumo::platform {

namespace gtk {

namespace {

constexpr int kMainWidth = 1280;
constexpr int kMainHeight = 800;
constexpr int kMinimumWidth = 900;
constexpr int kMinimumHeight = 600;

// A per-user folder only this user may enter: the web view keeps stored keys in it.
std::string privateFolder(const char* base) {
  const std::string identifier(settings::kIdentifier);
  char* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string folder(path);
  g_free(path);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    throw StartupError("no se pudo crear la carpeta de datos " + folder + ": " + g_strerror(errno));
  }
  g_chmod(folder.c_str(), 0700);
  return folder;
}

WebKitWebContext* createContext(const std::string& dataFolder, bool automation) {
  const std::string cacheFolder = privateFolder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(),
                                      "base-cache-directory", cacheFolder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_automation_allowed(context, automation);
  return context;
}

WebKitSettings* createSettings() {
  WebKitSettings* settings = webkit_settings_new();
  // The print run opens its pages in a window of its own.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The pages are flat 2-D drawings that the CPU paints at once. Compositing them on the GPU
  // starts GL in both processes first, and where there is no GPU driver (a virtual display, many
  // office machines) a software GL compiles its shaders: the web process took twice the CPU time
  // and 130 MB more memory to show the designer, and a long export run kept that memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

WebKitWebView* onAutomationCreateWebView(WebKitAutomationSession*, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  // The session drives the main window first; further windows it asks for are new ones.
  if (!shell.mainViewHandedToAutomation) {
    shell.mainViewHandedToAutomation = true;
    return shell.mainView;
  }
  WebKitWebView* view = createWebView(shell, shell.mainView);
  GtkWindow* window = createSecondaryWindow(shell, view);
  gtk_widget_show_all(GTK_WIDGET(window));
  return view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const std::string name(settings::kProductName);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateWebView), data);
}

// The page decides whether the window may close: it writes a pending autosave, or asks whether to
// save changes that nothing holds yet. It answers true to close; a page that cannot answer (not
// loaded, crashed) lets the window close, so the program can always be ended.
constexpr const char* kCloseQuestion =
    "const ask = window.velumoCloseRequested;"
    "return typeof ask === 'function' ? (await ask()) !== false : true;";

void onCloseAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  bool close = true;
  if (value != nullptr) {
    if (jsc_value_is_boolean(value)) close = jsc_value_to_boolean(value);
    g_object_unref(value);
  } else {
    g_warning("la página no respondió al cierre: %s", error->message);
    g_error_free(error);
  }
  shell.closeAsked = false;
  if (close && shell.mainWindow != nullptr) gtk_widget_destroy(GTK_WIDGET(shell.mainWindow));
}

void onMainDestroyed(GtkWidget*, gpointer data) {
  static_cast<ShellState*>(data)->mainWindow = nullptr;
}

gboolean onMainDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  // One question at a time: a second close while the page asks is the same request.
  if (!shell.closeAsked) {
    shell.closeAsked = true;
    webkit_web_view_call_async_javascript_function(shell.mainView, kCloseQuestion, -1, nullptr,
                                                   nullptr, nullptr, nullptr, onCloseAnswer,
                                                   &shell);
  }
  return TRUE;  // the answer closes the window, or not
}

GtkWindow* createMainWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) throw StartupError("no se pudo crear la ventana principal");
  gtk_widget_set_name(window, "main");
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_title(GTK_WINDOW(window), "Velumo Desktop");
  gtk_window_set_default_size(GTK_WINDOW(window), kMainWidth, kMainHeight);
  GdkGeometry minimum{};
  minimum.min_width = kMinimumWidth;
  minimum.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_window_set_icon_list(GTK_WINDOW(window), programIcons());
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return GTK_WINDOW(window);
}

class GtkShell final : public Shell {
 public:
  explicit GtkShell(const ShellOptions& options) { state_.automation = options.automation; }

  void run(const DocumentStore& documents, const CommandDispatcher& commands) override {
    const std::string dataFolder = privateFolder(g_get_user_data_dir());
    state_.context = createContext(dataFolder, state_.automation);
    registerDocumentScheme(state_.context, documents);
    if (state_.automation) {
      g_signal_connect(state_.context, "automation-started", G_CALLBACK(onAutomationStarted),
                       &state_);
    }
    handleDownloads(state_);
    state_.contentManager = webkit_user_content_manager_new();
    installPageFacilities(state_.contentManager, commands);
    state_.settings = createSettings();

    state_.mainWindow = createMainWindow();
    rememberWindowPlace(state_.mainWindow, dataFolder, kMainWidth, kMainHeight, kMinimumWidth,
                        kMinimumHeight);
    state_.mainView = createWebView(state_, nullptr);
    if (state_.mainView == nullptr) throw StartupError("no se pudo crear la vista web");
    // The page closing the main window ends the program like the user closing it.
    g_signal_connect_swapped(state_.mainView, "close", G_CALLBACK(gtk_widget_destroy),
                             state_.mainWindow);
    g_signal_connect(state_.mainWindow, "delete-event", G_CALLBACK(onMainDelete), &state_);
    g_signal_connect(state_.mainWindow, "destroy", G_CALLBACK(onMainDestroyed), &state_);
    gtk_container_add(GTK_CONTAINER(state_.mainWindow), GTK_WIDGET(state_.mainView));
    webkit_web_view_load_uri(state_.mainView, kStartLocation);
    gtk_widget_show_all(GTK_WIDGET(state_.mainWindow));
    gtk_widget_grab_focus(GTK_WIDGET(state_.mainView));
    gtk_main();
  }

 private:
  ShellState state_;
};

}  // namespace

GList* programIcons() {
  static GList* icons = [] {
    GList* list = nullptr;
    for (const auto& entry : embeddedIcons()) {
      auto png = decompressBrotli(entry.compressed);
      if (!png) continue;
      GInputStream* stream = g_memory_input_stream_new_from_data(
          g_memdup2(png->data(), png->size()), static_cast<gssize>(png->size()), g_free);
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
      g_object_unref(stream);
      if (pixbuf != nullptr) list = g_list_append(list, pixbuf);
    }
    return list;
  }();
  return icons;
}

}  // namespace gtk

std::unique_ptr<Shell> createShell(const ShellOptions& options) {
  const std::string identifier(settings::kIdentifier);
  g_set_prgname(identifier.c_str());
  g_set_application_name("Velumo Desktop");
  // The command line belongs to the program alone: GTK gets no arguments to read.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    throw StartupError(std::string("no se pudo abrir la pantalla") +
                       (display != nullptr && *display ? std::string(" ") + display : ""));
  }
  return std::make_unique<gtk::GtkShell>(options);
}

}  // namespace velumo::platform
