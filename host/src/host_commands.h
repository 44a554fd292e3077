// Wires the bodies of the file, relay, identity and output commands into the native command table.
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
  // The output save dialog; when null, `dialogs` is asked if it answers output dialogs too.
  std::shared_ptr<platform::OutputDialogs> outputDialogs = {};
  // Where the backup copy of the open design is kept; empty: nowhere (its commands then fail).
  std::string backupFolder = {};
};

// The output commands run on threads of their own (one for the runs, in call order, one for the
// save dialog), so a long batch never holds up a project file and never waits behind the relay.
void wireHostCommands(CommandTable& table, HostCommandServices services);

}  // namespace velumo
