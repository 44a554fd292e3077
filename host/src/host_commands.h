// Wires the bodies of the file, relay and identity commands into the native command table.
#pragma once

#include <memory>
#include <string>

#include "commands.h"
#include "hardware.h"
#include "platform/file_dialogs.h"
#include "relay.h"

namespace velumo {

// What the command bodies need from outside; the table keeps them alive.
struct HostCommandServices {
  std::shared_ptr<platform::FileDialogs> dialogs;
  std::string apiBaseUrl;  // the account service origin the relay may contact
  RelayOptions relayOptions = {};
  HardwareSources hardware = systemHardwareSources();
};

void wireHostCommands(CommandTable& table, HostCommandServices services);

}  // namespace velumo
