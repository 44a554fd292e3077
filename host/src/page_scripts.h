// The scripts the host places in every page before the page's own program runs.
#pragma once

#include <string_view>

namespace velumo {

// Names of the page's message handlers (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kBridgeHandlerName = "velumoBridge";
inline constexpr std::string_view kExternalLinkHandlerName = "velumoOpenExternal";

// Defines window.velumoHost.invoke(command, args) → Promise over the bridge handler.
std::string_view bridgeScript();

// Hands qualifying link clicks to the host's external-link handler.
std::string_view externalLinkScript();

}  // namespace velumo
