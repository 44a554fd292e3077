// UTF-8 checks and lossy decoding shared by the file commands, the relay and the machine identity.
#pragma once

#include <string>
#include <string_view>

namespace velumo {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal invalid subpart with U+FFFD, the way browsers
// do.
std::string utf8Lossy(std::string_view bytes);

}  // namespace velumo
