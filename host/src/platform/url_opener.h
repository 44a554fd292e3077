// Hands an external address to the desktop's default application for it.
#pragma once

#include <string>

namespace velumo::platform {

// Opens http(s), mailto and tel addresses; anything else is refused (returns false) unopened.
bool openExternalUrl(const std::string& address);

}  // namespace velumo::platform
