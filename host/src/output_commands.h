// Wires the output engine's commands (files written from sheet layouts, and the text measuring
// those layouts are made with) into a command table: the window's and the export command's.
#pragma once

#include <memory>

#include "commands.h"
#include "platform/file_dialogs.h"

namespace velumo {

// `dialogs` may be null where there is no window: the save dialog then answers that it is not
// available.
void wireOutputCommands(CommandTable& table, std::shared_ptr<platform::OutputDialogs> dialogs);

}  // namespace velumo
