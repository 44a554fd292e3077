// The file name the save dialog proposes for a download the page hands over.
#include "download_names.h"

namespace velumo {

std::string proposedDownloadName(std::string_view suggested) {
  std::string name(suggested);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "descarga";
  return name;
}

}  // namespace velumo
