// The text the page's bridge script and the host exchange for one native command call.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "commands.h"

namespace velumo {

// The page sends {"command": <text>, "args": <any JSON>} for every velumoHost.invoke.
struct BridgeCall {
  std::string command;
  nlohmann::json args;  // null when the page gave no argument object
};

// A call, or the bridge's own error text when the message cannot be read as one.
std::variant<BridgeCall, std::string> parseBridgeCall(std::string_view message);

// The reply the page's script settles its Promise with: {"ok":true,"value":…} or
// {"ok":false,"error":…}. Text that is not valid UTF-8 is replaced, never a failure.
std::string encodeBridgeReply(const CommandOutcome& outcome);

}  // namespace velumo
