// The answer of one native command, shared by the bridge, the command bodies and the units they
// call (project files, the relay, the backup copy), so that none of them converts between its own
// copy of it.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace velumo {

// A JSON value (null when the command has none) or a plain error text.
struct CommandOutcome {
  bool ok = false;
  nlohmann::json value;  // the result when ok; null for a command without one
  std::string error;     // the Spanish error text the page receives when not ok

  static CommandOutcome success(nlohmann::json value = nullptr) {
    return {true, std::move(value), {}};
  }
  static CommandOutcome failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

}  // namespace velumo
