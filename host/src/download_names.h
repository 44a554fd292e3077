// The file names the host's save dialogs propose: for a download the page hands over, and the rule
// every proposed name follows.
#pragma once

#include <string>
#include <string_view>

namespace velumo {

// The suggested name with the characters a Linux file name cannot hold ("/", NUL) replaced by
// "_"; a name that is empty or only "." or ".." after that becomes "descarga". Leading dots
// become "_" (visibleFileName).
std::string proposedDownloadName(std::string_view suggested);

// A name that starts with "." is hidden in file managers and folder listings, so a file saved
// under it would seem lost: its leading dots become "_" (".oculto.pdf" gives "_oculto.pdf").
std::string visibleFileName(std::string_view name);

}  // namespace velumo
