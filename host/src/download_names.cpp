// The file names the host's save dialogs propose.
#include "download_names.h"

namespace velumo {

std::string proposedDownloadName(std::string_view suggested) {
  std::string name(suggested);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "descarga";
  return visibleFileName(name);
}

std::string visibleFileName(std::string_view name) {
  std::string visible(name);
  for (char& c : visible) {
    if (c != '.') break;
    c = '_';
  }
  return visible;
}

}  // namespace velumo
