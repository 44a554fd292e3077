// The text the page's bridge script and the host exchange for one native command call.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands.h"

namespace velumo {

// The page sends {"key": <text>, "command": <text>, "args": <any JSON>} for every
// velumoHost.invoke. The key is made anew for each run and written only into the bridge script,
// which the host places in the main frame of the program's own pages and nowhere else. Any frame
// can reach the message handler itself (a data: frame, a frame of another origin, a window the
// page opened), but none of them can read the key out of the main frame's script, so a message
// without it did not come from the program's own page and runs nothing.
struct BridgeCall {
  std::string command;
  nlohmann::json args;  // null when the page gave no argument object
};

// A fresh key for one run: 32 hexadecimal digits from the system's random source.
std::string newBridgeKey();

// A call, or the bridge's own error text when the message cannot be read as one or does not carry
// `key`.
std::variant<BridgeCall, std::string> parseBridgeCall(std::string_view message,
                                                      std::string_view key);

// The address of an external-link message, {"key": <text>, "address": <text>}, when it carries
// `key` (so comes from the main frame of the program's own pages, like a bridge call) and the
// address is one the host hands to the desktop (isExternalLinkAddress); nullopt for anything else.
std::optional<std::string> parseExternalLink(std::string_view message, std::string_view key);

// The refusal of a message that does not come from the program's own page.
std::string foreignFrameError();

// The reply the page's script settles its Promise with: {"ok":true,"value":…} or
// {"ok":false,"error":…}. Text that is not valid UTF-8 is replaced, never a failure.
std::string encodeBridgeReply(const CommandOutcome& outcome);

}  // namespace velumo
