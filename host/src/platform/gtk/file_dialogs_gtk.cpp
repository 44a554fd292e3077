// Project and output file dialogs on GTK: GtkFileChooserNative, shown on the main thread for a
// waiting worker.
#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "platform/file_dialogs.h"
#include "platform/main_thread.h"

namespace velumo::platform {
namespace {

// The files a dialog offers: a name, the patterns, and the extension a bare typed name gets.
struct FileKind {
  const char* name;
  std::vector<const char*> patterns;
  const char* extension;
};

const FileKind kProjectKind{"Proyecto Velumo", {"*.vlmox"}, "vlmox"};

// The output kinds by the name the designer sends; null for another name.
const FileKind* outputKind(const std::string& kind) {
  static const FileKind pdf{"Documento PDF", {"*.pdf", "*.PDF"}, "pdf"};
  static const FileKind png{"Imagen PNG", {"*.png", "*.PNG"}, "png"};
  static const FileKind jpg{"Imagen JPEG", {"*.jpg", "*.jpeg", "*.JPG", "*.JPEG"}, "jpg"};
  static const FileKind zip{"Archivo ZIP", {"*.zip", "*.ZIP"}, "zip"};
  if (kind == "pdf") return &pdf;
  if (kind == "png") return &png;
  if (kind == "jpg") return &jpg;
  if (kind == "zip") return &zip;
  return nullptr;
}

GtkFileFilter* filterOf(const FileKind& kind) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, kind.name);
  for (const char* pattern : kind.patterns) gtk_file_filter_add_pattern(filter, pattern);
  return filter;
}

// Null title and labels: the system's own title and buttons. Every dialog belongs to the main
// window, so it opens over it, never behind it.
GtkFileChooserNative* newChooser(GtkFileChooserAction action, const FileKind& kind,
                                 GtkWindow* parent) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(native), filterOf(kind));
  if (parent != nullptr) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  return native;
}

// The accepted location as a local path, or NonLocal when the system cannot give one.
DialogChoice acceptedChoice(GtkFileChooser* chooser) {
  GFile* file = gtk_file_chooser_get_file(chooser);
  if (file == nullptr) return DialogChoice::nonLocal();
  char* path = g_file_get_path(file);
  g_object_unref(file);
  if (path == nullptr) return DialogChoice::nonLocal();
  DialogChoice choice = DialogChoice::local(path);
  g_free(path);
  return choice;
}

// GTK's chooser has no default extension, so the replace question for a name that only gets its
// extension afterwards is asked here, in the system's own words as far as GTK gives them.
bool confirmReplace(const std::string& path, GtkWindow* parent) {
  char* name = g_path_get_basename(path.c_str());
  char* display = g_filename_display_name(name);
  GtkWidget* box =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                             "Ya existe un archivo llamado «%s».", display);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "¿Querés reemplazarlo?");
  gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancelar", GTK_RESPONSE_CANCEL, "_Reemplazar",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  const bool replace = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(box);
  g_free(display);
  g_free(name);
  return replace;
}

DialogChoice showOpen() {
  GtkFileChooserNative* native =
      newChooser(GTK_FILE_CHOOSER_ACTION_OPEN, kProjectKind, findMainWindow());
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), FALSE);
  DialogChoice choice;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    choice = acceptedChoice(GTK_FILE_CHOOSER(native));
  }
  g_object_unref(native);
  return choice;
}

DialogChoice showSave(const std::string& proposedName, const FileKind& kind, GtkWindow* parent) {
  std::string name = proposedName;
  for (;;) {
    GtkFileChooserNative* native = newChooser(GTK_FILE_CHOOSER_ACTION_SAVE, kind, parent);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    DialogChoice choice;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
      choice = acceptedChoice(chooser);
    }
    g_object_unref(native);
    if (choice.kind != DialogChoice::Kind::LocalPath) return choice;

    const std::string completed = withExtension(choice.path, kind.extension);
    if (completed == choice.path || !g_file_test(completed.c_str(), G_FILE_TEST_EXISTS) ||
        confirmReplace(completed, parent)) {
      return DialogChoice::local(completed);
    }
    // Declined: ask again, keeping what the user typed.
    char* base = g_path_get_basename(choice.path.c_str());
    char* display = g_filename_display_name(base);
    name = display;
    g_free(display);
    g_free(base);
  }
}

// Runs a dialog on the main thread and waits for it; if the loop ends before the dialog is shown,
// the dropped promise fails the waiting command instead of leaving it waiting forever.
DialogChoice onMainThread(std::function<DialogChoice()> show) {
  auto promise = std::make_shared<std::promise<DialogChoice>>();
  auto answer = promise->get_future();
  runOnMainThread([promise, show = std::move(show)] { promise->set_value(show()); });
  return answer.get();
}

class GtkFileDialogs final : public FileDialogs, public OutputDialogs {
 public:
  DialogChoice openProjectFile() override { return onMainThread(showOpen); }
  DialogChoice saveProjectFile(const std::string& proposedName) override {
    return onMainThread(
        [proposedName] { return showSave(proposedName, kProjectKind, findMainWindow()); });
  }
  DialogChoice chooseOutputFile(const std::string& proposedName, const std::string& kind) override {
    const FileKind* fileKind = outputKind(kind);
    if (fileKind == nullptr) return DialogChoice::cancelled();
    return onMainThread(
        [proposedName, fileKind] { return showSave(proposedName, *fileKind, findMainWindow()); });
  }
};

}  // namespace

std::shared_ptr<FileDialogs> createFileDialogs() { return std::make_shared<GtkFileDialogs>(); }

}  // namespace velumo::platform
