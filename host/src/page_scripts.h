// The scripts the host places in every page before the page's own program runs.
#pragma once

#include <string>
#include <string_view>

namespace velumo {

// Names of the page's message handlers (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kBridgeHandlerName = "velumoBridge";
inline constexpr std::string_view kExternalLinkHandlerName = "velumoOpenExternal";

// Defines window.velumoHost.invoke(command, args) → Promise over the bridge handler; every
// message carries `key` (see bridge_protocol.h), which the script keeps out of the page's reach.
std::string bridgeScript(std::string_view key);

// Hands qualifying link clicks to the host's external-link handler, each message carrying `key`
// like the bridge's, so that no other frame can have the host open an address.
std::string externalLinkScript(std::string_view key);

}  // namespace velumo
