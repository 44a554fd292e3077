// The window shell: the main window with its web view, the document scheme, and the event loop.
#pragma once

#include <memory>
#include <stdexcept>

namespace velumo {
class CommandDispatcher;
class DocumentStore;
}  // namespace velumo

namespace velumo::platform {

// The window system, the window or the web view could not be created; main reports it.
struct StartupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ShellOptions {
  bool automation = false;  // let a WebDriver session drive the program (--automation)
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens the main window on the main document and runs the event loop until the main window
  // closes. Throws StartupError when the window or its web view cannot be made.
  virtual void run(const DocumentStore& documents, const CommandDispatcher& commands) = 0;
};

// Connects to the window system; throws StartupError when there is no display.
std::unique_ptr<Shell> createShell(const ShellOptions& options);

}  // namespace velumo::platform
