// Wires the print commands: the printers, and a print run fed with the designer's sheet layouts.
#pragma once

#include <memory>

#include "commands.h"
#include "platform/printing.h"

namespace velumo {

// Without `printing` (no window system) the print commands answer that they are not available.
void wirePrintCommands(CommandTable& table, std::shared_ptr<platform::Printing> printing);

}  // namespace velumo
