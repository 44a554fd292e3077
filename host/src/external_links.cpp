// Which addresses the host hands to the desktop's default applications.
#include "external_links.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace velumo {

bool isExternalLinkAddress(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (std::any_of(address.begin(), address.end(),
                  [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    return false;
  }
  std::string scheme(address.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string_view rest = address.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    // A web address needs a host: "https:foo" is not one.
    return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
  }
  return (scheme == "mailto" || scheme == "tel") && !rest.empty();
}

}  // namespace velumo
