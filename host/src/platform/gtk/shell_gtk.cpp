// The GTK/WebKitGTK window shell: display, web context, main window and event loop.
#include <dlfcn.h>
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
#include "virtual_display.h"

namespace velumo::platform {

namespace gtk {

namespace {

constexpr int kMainWidth = 1280;
constexpr int kMainHeight = 800;
constexpr int kMinimumWidth = 900;
constexpr int kMinimumHeight = 600;
// The unattended run's page shows nothing: a small window spares both processes painting a
// full-size one.
constexpr int kUnattendedViewSize = 64;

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

// An unattended run keeps nothing: no stored keys, no cache, nothing of the user's designer
// touched.
WebKitWebContext* createEphemeralContext() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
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
  // No page opens windows of its own: printing and downloads go through the host.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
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

// Reports a page that did not load or a web process that ended, once, and stops the loop.
struct PageWatch {
  std::function<void(std::string, bool)> failed;
  bool loaded = false;
  bool reported = false;

  void report(const std::string& why) {
    if (reported) return;
    reported = true;
    failed(why, loaded);
    stopEventLoop();
  }
};

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<PageWatch*>(data)->loaded = true;
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  static_cast<PageWatch*>(data)->report(std::string("no se pudo cargar ") + uri + ": " +
                                        error->message);
  return TRUE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  static_cast<PageWatch*>(data)->report(
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
          ? "la vista web se quedó sin memoria"
          : "el proceso de la vista web terminó de forma inesperada");
}

class GtkShell final : public Shell {
 public:
  GtkShell(const ShellOptions& options, std::unique_ptr<VirtualDisplay> display)
      : display_(std::move(display)) {
    state_.automation = options.automation;
  }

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

  void runUnattended(const DocumentStore& documents, const CommandDispatcher& commands,
                     const std::string& location,
                     std::function<void(std::string, bool)> pageFailed) override {
    state_.context = createEphemeralContext();
    registerDocumentScheme(state_.context, documents);
    state_.contentManager = webkit_user_content_manager_new();
    installPageFacilities(state_.contentManager, commands);
    state_.settings = createSettings();

    // An offscreen window counts as shown for the web view (timers and drawing run at full
    // speed), yet it never appears on any screen.
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(window, kUnattendedViewSize, kUnattendedViewSize);
    state_.mainView = createWebView(state_, nullptr);
    if (state_.mainView == nullptr) throw StartupError("no se pudo crear la vista web");
    PageWatch watch{std::move(pageFailed)};
    g_signal_connect(state_.mainView, "load-changed", G_CALLBACK(onLoadChanged), &watch);
    g_signal_connect(state_.mainView, "load-failed", G_CALLBACK(onLoadFailed), &watch);
    g_signal_connect(state_.mainView, "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                     &watch);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state_.mainView));
    gtk_widget_show_all(window);
    const std::string uri = std::string(kDocumentScheme) + "://" + kDocumentHost + "/" + location;
    webkit_web_view_load_uri(state_.mainView, uri.c_str());
    gtk_main();
    g_signal_handlers_disconnect_by_data(state_.mainView, &watch);
  }

  void shutDown() override {
    if (display_) display_->stop();
  }

 private:
  ShellState state_;
  std::unique_ptr<VirtualDisplay> display_;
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

namespace {

// Making a web context starts EGL, and where there is no GPU (a virtual display, a server) Mesa's
// software driver links its LLVM library first: about a tenth of a second of the context's start.
// An unattended run has the driver loaded on a thread of its own while its display starts, by
// opening an EGL display that needs no window system. That display stays open, unused: closing
// it would unload the driver again. Any failure here only leaves the loading to the web context.
void loadGraphicsDriver() {
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (egl == nullptr) return;
  using GetPlatformDisplay = void* (*)(unsigned platform, void* native, const intptr_t* attributes);
  using Initialize = unsigned (*)(void* display, int* major, int* minor);
  auto* getDisplay = reinterpret_cast<GetPlatformDisplay>(dlsym(egl, "eglGetPlatformDisplay"));
  auto* initialize = reinterpret_cast<Initialize>(dlsym(egl, "eglInitialize"));
  if (getDisplay == nullptr || initialize == nullptr) return;
  constexpr unsigned kPlatformSurfacelessMesa = 0x31DD;  // EGL_PLATFORM_SURFACELESS_MESA
  if (void* display = getDisplay(kPlatformSurfacelessMesa, nullptr, nullptr)) {
    int major = 0;
    int minor = 0;
    initialize(display, &major, &minor);
  }
}

}  // namespace

}  // namespace gtk

std::unique_ptr<Shell> createShell(const ShellOptions& options) {
  const std::string identifier(settings::kIdentifier);
  g_set_prgname(identifier.c_str());
  g_set_application_name("Velumo Desktop");
  std::unique_ptr<gtk::VirtualDisplay> display;
  if (options.unattended) {
    // The graphics driver loads while the display starts (joined, if need be, on the way out).
    std::jthread driverLoad(gtk::loadGraphicsDriver);
    // A display of its own, always: a run from SSH or a scheduled job may see a DISPLAY that is
    // far away, slow or gone, and the user's screen has no business with an export. Only when
    // Xvfb is missing is the user's display, if any, used instead (nothing is ever shown on it).
    const char* current = g_getenv("DISPLAY");
    const bool haveDisplay = current != nullptr && *current != '\0';
    try {
      display = gtk::VirtualDisplay::start();
    } catch (const StartupError&) {
      if (!haveDisplay) throw;
    }
    // The driver reads the environment as it starts: it is changed only once the driver is in.
    driverLoad.join();
    if (display) display->publish();
    // No accessibility bus to look for: there is no one to read an invisible window.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    // Nothing in the run talks to a session bus. Where there is none, GLib would start one for the
    // private display (dbus-launch, a process left running for nothing); an address that cannot
    // be used makes each attempt fail at once instead, in the web view's processes too.
    const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') g_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);
  }
  // The command line belongs to the program alone: GTK gets no arguments to read.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    throw StartupError(std::string("no se pudo abrir la pantalla") +
                       (display != nullptr && *display ? std::string(" ") + display : ""));
  }
  return std::make_unique<gtk::GtkShell>(options, std::move(display));
}

}  // namespace velumo::platform
