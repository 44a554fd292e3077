// The main window opens where the user left it: size, position and maximised state are read from a
// small state file in the program's data folder at start and written back as they change.
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gtk_shell.h"
#include "window_state.h"

namespace velumo::platform::gtk {

namespace {

constexpr const char* kStateFileName = "window-state.json";
// Moving or resizing sends a burst of events; the file is written once the burst has settled.
constexpr guint kSaveDelayMs = 400;

struct PlaceKeeper {
  std::string path;
  WindowPlace place;
  bool known = false;  // the window has been shown and measured at least once
  guint saveSource = 0;
};

std::vector<WindowRect> workAreas(GtkWindow* window) {
  std::vector<WindowRect> areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
  return areas;
}

void writeNow(PlaceKeeper& keeper) {
  if (!keeper.known) return;
  const std::string text = windowPlaceText(keeper.place);
  GError* error = nullptr;
  // Written to a temporary file and renamed over the old one, so a crash never leaves half a file.
  if (!g_file_set_contents(keeper.path.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                           &error)) {
    g_warning("no se pudo guardar la posición de la ventana: %s", error->message);
    g_error_free(error);
  }
}

gboolean onSaveDue(gpointer data) {
  auto& keeper = *static_cast<PlaceKeeper*>(data);
  keeper.saveSource = 0;
  writeNow(keeper);
  return G_SOURCE_REMOVE;
}

void scheduleSave(PlaceKeeper& keeper) {
  if (keeper.saveSource != 0) g_source_remove(keeper.saveSource);
  keeper.saveSource = g_timeout_add(kSaveDelayMs, onSaveDue, &keeper);
}

gboolean onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto& keeper = *static_cast<PlaceKeeper*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  // A maximised window's size is the screen's: the size to come back to is the one before.
  if (!gtk_window_is_maximized(window)) {
    gtk_window_get_size(window, &keeper.place.normal.width, &keeper.place.normal.height);
    gtk_window_get_position(window, &keeper.place.normal.x, &keeper.place.normal.y);
  }
  keeper.known = true;
  scheduleSave(keeper);
  return FALSE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& keeper = *static_cast<PlaceKeeper*>(data);
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    keeper.place.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    scheduleSave(keeper);
  }
  return FALSE;
}

void onDestroy(GtkWidget*, gpointer data) {
  auto* keeper = static_cast<PlaceKeeper*>(data);
  if (keeper->saveSource != 0) g_source_remove(keeper->saveSource);
  writeNow(*keeper);
  delete keeper;
}

}  // namespace

void rememberWindowPlace(GtkWindow* window, const std::string& dataFolder, int defaultWidth,
                         int defaultHeight, int minimumWidth, int minimumHeight) {
  auto* keeper = new PlaceKeeper;
  char* path = g_build_filename(dataFolder.c_str(), kStateFileName, nullptr);
  keeper->path = path;
  g_free(path);
  keeper->place.normal = {0, 0, defaultWidth, defaultHeight};

  gchar* text = nullptr;
  gsize length = 0;
  if (g_file_get_contents(keeper->path.c_str(), &text, &length, nullptr)) {
    if (const auto saved = parseWindowPlace(std::string_view(text, length))) {
      const FittedPlace fitted =
          fitWindowPlace(*saved, workAreas(window), minimumWidth, minimumHeight);
      gtk_window_set_default_size(window, fitted.width, fitted.height);
      if (fitted.position) gtk_window_move(window, fitted.position->first, fitted.position->second);
      if (fitted.maximized) gtk_window_maximize(window);
      keeper->place = *saved;
      keeper->place.normal.width = fitted.width;
      keeper->place.normal.height = fitted.height;
    }
    g_free(text);
  }
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), keeper);
  g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), keeper);
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), keeper);
}

}  // namespace velumo::platform::gtk
