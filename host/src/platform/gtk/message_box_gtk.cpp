// The native message box: a non-modal GtkMessageDialog with one OK button.
#include <gtk/gtk.h>

#include "main_window.h"
#include "platform/message_box.h"

namespace velumo::platform {

void showMessageBox(const std::string& text) {
  // Above the window that has the focus, but not modal: the page keeps running under it. With none
  // of the program's windows in focus (the user is in another program) it belongs to the main
  // window, so it comes up with it rather than on its own, maybe behind.
  GtkWindow* parent = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (gtk_window_is_active(GTK_WINDOW(item->data))) parent = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  if (parent == nullptr) parent = findMainWindow();
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velumo Desktop");
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace velumo::platform
