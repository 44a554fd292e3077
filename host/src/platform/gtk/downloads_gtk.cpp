// Downloads the page hands over are saved where the user picks in a native save dialog.
#include <webkit2/webkit2.h>

#include <string>

#include "download_names.h"
#include "gtk_shell.h"

namespace velumo::platform::gtk {

namespace {

// Carries one download from the destination request to the user's answer. It holds its own
// reference to the download, but only borrows the shell.
struct PendingDownload {
  ShellState* shell;
  WebKitDownload* download;
};

// Ends what `onDecideDestination` began: whichever way the user answers, the download reference,
// the record and the dialog are released here.
void onSaveResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDownload*>(data);
  char* path = response == GTK_RESPONSE_ACCEPT
                   ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                   : nullptr;
  if (path != nullptr) {
    char* folder = g_path_get_dirname(path);
    // The next dialog opens in this folder: saving "/tmp/fotos/a.png" remembers "/tmp/fotos".
    pending->shell->lastDownloadFolder = folder;
    g_free(folder);
    // The dialog already asked before replacing an existing file.
    webkit_download_set_allow_overwrite(pending->download, TRUE);
    webkit_download_set_destination(pending->download, path);
    g_free(path);
  } else {
    webkit_download_cancel(pending->download);  // cancelled, or not a local file: nothing saved
  }
  g_object_unref(pending->download);
  delete pending;
  g_object_unref(dialog);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& shell = *static_cast<ShellState*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  // A download without a view, or whose view is not inside a window, gets the main window as its
  // parent.
  GtkWindow* parent = top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : shell.mainWindow;

  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // The answer is read as a file name, which only a local location has.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!shell.lastDownloadFolder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, shell.lastDownloadFolder.c_str());
  }
  const std::string name = proposedDownloadName(suggested != nullptr ? suggested : "");
  gtk_file_chooser_set_current_name(chooser, name.c_str());

  // The answer arrives after this handler has returned, so the extra reference keeps the download
  // alive until `onSaveResponse`.
  auto* pending = new PendingDownload{&shell, WEBKIT_DOWNLOAD(g_object_ref(download))};
  g_signal_connect(dialog, "response", G_CALLBACK(onSaveResponse), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Returns at once, without waiting for the answer.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;  // the destination follows when the user answers
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
}

}  // namespace

// The signal handlers keep the shell's bare address, so it must outlive the context and its
// downloads.
void handleDownloads(ShellState& shell) {
  g_signal_connect(shell.context, "download-started", G_CALLBACK(onDownloadStarted), &shell);
}

}  // namespace velumo::platform::gtk
