// Which addresses the host hands to the desktop's default applications.
#pragma once

#include <string_view>

namespace velumo {

// True for an absolute "http:", "https:", "mailto:" or "tel:" address (scheme in any letter
// case) that holds no white space or control characters. The page checks the same rule; the host
// checks again because a page message is outside input.
bool isExternalLinkAddress(std::string_view address);

}  // namespace velumo
