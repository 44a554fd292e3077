// The native message box: the text and one OK button, never holding up the caller.
#pragma once

#include <string>

namespace velumo::platform {

// Shows the box and returns at once; it closes when the user presses OK. Main thread only.
void showMessageBox(const std::string& text);

}  // namespace velumo::platform
