// The file name the save dialog proposes for a download the page hands over.
#pragma once

#include <string>
#include <string_view>

namespace velumo {

// The suggested name with the characters a Linux file name cannot hold ("/", NUL) replaced by
// "_"; a name that is empty or only "." or ".." after that becomes "descarga".
std::string proposedDownloadName(std::string_view suggested);

}  // namespace velumo
