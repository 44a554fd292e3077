// Wires the output engine's commands (files written from sheet layouts, and the text measuring
// those layouts are made with) into a command table: the window's and the export command's.
#pragma once

#include <memory>

#include "commands.h"
#include "platform/file_dialogs.h"

namespace velumo {

// The run commands go in call order on one thread of their own, the save dialog on another, so a
// long batch never holds up a project file and never waits behind the relay. `dialogs` may be null
// where there is no window: the save dialog then answers that it is not available.
void wireOutputCommands(CommandTable& table, std::shared_ptr<platform::OutputDialogs> dialogs);

}  // namespace velumo
