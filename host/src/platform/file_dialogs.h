// The native project-file dialogs as the file commands see them, so tests can answer them directly.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velumo::platform {

// What the user picked in a project-file dialog.
struct DialogChoice {
  enum class Kind {
    Cancelled,  // closed without choosing a file
    LocalPath,  // `path` holds a local file system path (raw bytes, as the system gives them)
    NonLocal,   // a location the system cannot express as a local path, such as a remote URI
  };
  Kind kind = Kind::Cancelled;
  std::string path;

  static DialogChoice cancelled() { return {}; }
  static DialogChoice local(std::string p) { return {Kind::LocalPath, std::move(p)}; }
  static DialogChoice nonLocal() { return {Kind::NonLocal, {}}; }
};

// Both dialogs show the "Proyecto Velumo" filter of "*.vlmox", take "vlmox" as the default
// extension, belong to the main window and block the calling (worker) thread until the user
// answers.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // Open one existing project file.
  virtual DialogChoice openProjectFile() = 0;

  // Save one project file; `proposedName` is shown as the file name, and the system asks before an
  // existing file is replaced.
  virtual DialogChoice saveProjectFile(const std::string& proposedName) = 0;
};

}  // namespace velumo::platform

namespace velumo::platform {

// Where an output file (PDF, image, ZIP) goes, asked before the work starts.
class OutputDialogs {
 public:
  virtual ~OutputDialogs() = default;

  // The save dialog over the main window, proposing `proposedName`, filtered to `kind` ("pdf",
  // "png", "jpg" or "zip"), asking before an existing file is replaced; a typed name without an
  // extension gets the kind's.
  virtual DialogChoice chooseOutputFile(const std::string& proposedName,
                                        const std::string& kind) = 0;
};

// The extension a file of `kind` gets when the name typed has none.
inline std::string withExtension(const std::string& path, const std::string& extension) {
  // A name that starts with its only dot (".pdf") or ends with a dot has none: the extension is
  // more than a dot.
  const bool hasExtension = std::filesystem::path(path).extension().native().size() > 1;
  return hasExtension ? path : path + "." + extension;
}

// The default extension rule of the save dialog: a typed name without an extension gets ".vlmox".
inline std::string withProjectExtension(const std::string& path) {
  return withExtension(path, "vlmox");
}

}  // namespace velumo::platform

namespace velumo::platform {

// The platform's dialogs (GtkFileChooserNative on Linux); safe to call from worker threads. The
// object also answers OutputDialogs.
std::shared_ptr<FileDialogs> createFileDialogs();

}  // namespace velumo::platform
