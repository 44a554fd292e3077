// The program's main window as the dialogs of this folder find it: by the role the shell gives it.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace velumo::platform {

// The main window, or null before it exists or after it has gone.
inline GtkWindow* findMainWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* role = gtk_window_get_role(window);
    if (role != nullptr && std::string_view(role) == "main") found = window;
  }
  g_list_free(windows);
  return found;
}

}  // namespace velumo::platform
