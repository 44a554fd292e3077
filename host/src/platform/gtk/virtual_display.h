// A private X display (Xvfb) for runs on machines without one: over SSH, from a scheduled job.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace velumo::platform::gtk {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number with a cookie only this process knows. Throws
  // StartupError when Xvfb is missing or does not start.
  static std::unique_ptr<VirtualDisplay> start();

  // Points DISPLAY and XAUTHORITY at it, for GTK and the processes started from here. Changing
  // the environment is for when no other thread may be reading it.
  void publish() const;

  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Ends the server and removes its cookie; safe to call more than once.
  void stop();

 private:
  VirtualDisplay(pid_t server, std::string folder) : server_(server), folder_(std::move(folder)) {}

  pid_t server_;
  std::string folder_;  // holds the cookie file
  std::string number_;
};

}  // namespace velumo::platform::gtk
