// The window shell: the main window with its web view, the document scheme, and the event loop.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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
  // No window is ever shown and no desktop session is needed: when no display can be used the
  // shell starts a virtual one of its own, and it keeps no data between runs.
  bool unattended = false;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens the main window on the main document and runs the event loop until the main window
  // closes. Throws StartupError when the window or its web view cannot be made.
  virtual void run(const DocumentStore& documents, const CommandDispatcher& commands) = 0;

  // Loads `location` of the store in a web view that is never shown and runs the event loop until
  // stopEventLoop(). A page that cannot load, or whose web process ends, is reported to
  // `pageFailed` (on the main thread) with whether the page had loaded, and the loop stops.
  virtual void runUnattended(const DocumentStore& documents, const CommandDispatcher& commands,
                             const std::string& location,
                             std::function<void(std::string why, bool loaded)> pageFailed) = 0;

  // Ends what the shell started for itself (a virtual display); safe to call more than once.
  virtual void shutDown() = 0;
};

// Connects to the window system; throws StartupError when there is no display (an unattended
// shell first tries a virtual display of its own).
std::unique_ptr<Shell> createShell(const ShellOptions& options);

}  // namespace velumo::platform
