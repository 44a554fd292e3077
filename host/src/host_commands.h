// Wires the bodies of the file, relay, identity, output and print commands into the native command
// table.
#pragma once

#include <memory>
#include <string>

#include "commands.h"
#include "hardware.h"
#include "platform/file_dialogs.h"
#include "platform/printing.h"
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
  // The system's printing; without it the print commands are not available.
  std::shared_ptr<platform::Printing> printing = {};
  // Where the backup copy of the open design is kept; empty: nowhere (its commands then fail).
  std::string backupFolder = {};
};

// Wires every body in by name; where each command runs is the table's (CommandTable::native).
void wireHostCommands(CommandTable& table, HostCommandServices services);

}  // namespace velumo
