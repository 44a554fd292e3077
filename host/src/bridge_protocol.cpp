// The text the page's bridge script and the host exchange for one native command call.
#include "bridge_protocol.h"

namespace velumo {

using nlohmann::json;

std::variant<BridgeCall, std::string> parseBridgeCall(std::string_view message) {
  json parsed = json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return std::string("Llamada no válida al puente del programa");
  }
  const auto command = parsed.find("command");
  if (command == parsed.end() || !command->is_string()) {
    return unknownCommandError(command == parsed.end() ? "" : command->dump());
  }
  const auto args = parsed.find("args");
  return BridgeCall{command->get<std::string>(), args == parsed.end() ? json(nullptr) : *args};
}

std::string encodeBridgeReply(const CommandOutcome& outcome) {
  json reply = outcome.ok ? json{{"ok", true}, {"value", outcome.value}}
                          : json{{"ok", false}, {"error", outcome.error}};
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace velumo
