// A private X display (Xvfb) for runs on machines without one: over SSH, from a scheduled job.
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "virtual_display.h"

namespace velumo::platform::gtk {

namespace {

// Xvfb writes its display number once it accepts connections; a machine under load may be slow.
constexpr int kStartTimeoutMs = 15000;

void appendField(std::string& out, const std::string& bytes) {
  out.push_back(static_cast<char>((bytes.size() >> 8) & 0xff));
  out.push_back(static_cast<char>(bytes.size() & 0xff));
  out += bytes;
}

// One Xauthority entry of family "wild", which matches whatever display number Xvfb picks:
// the display accepts only clients that present this cookie.
std::string authorityEntry(const std::string& cookie) {
  std::string entry;
  entry.push_back(static_cast<char>(0xff));
  entry.push_back(static_cast<char>(0xff));
  appendField(entry, "");  // address
  appendField(entry, "");  // display number
  appendField(entry, "MIT-MAGIC-COOKIE-1");
  appendField(entry, cookie);
  return entry;
}

std::string randomCookie() {
  std::string cookie(16, '\0');
  std::size_t got = 0;
  while (got < cookie.size()) {
    const ssize_t n = ::getrandom(cookie.data() + got, cookie.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw StartupError("no se pudo generar la clave de la pantalla virtual");
    got += static_cast<std::size_t>(n);
  }
  return cookie;
}

void removeFolder(const std::string& folder, const std::string& file) {
  if (!file.empty()) g_unlink(file.c_str());
  if (!folder.empty()) g_rmdir(folder.c_str());
}

// Reads the display number Xvfb writes to `fd`; empty when it ended or took too long.
std::string readDisplayNumber(int fd) {
  std::string number;
  const gint64 deadline = g_get_monotonic_time() + gint64{kStartTimeoutMs} * 1000;
  for (;;) {
    const gint64 left = (deadline - g_get_monotonic_time()) / 1000;
    if (left <= 0) return {};
    pollfd poller{fd, POLLIN, 0};
    const int ready = ::poll(&poller, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    if (c == '\n') return number;
    if (c < '0' || c > '9' || number.size() > 6) return {};
    number.push_back(c);
  }
}

}  // namespace

std::unique_ptr<VirtualDisplay> VirtualDisplay::start() {
  char* program = g_find_program_in_path("Xvfb");
  if (program == nullptr) {
    throw StartupError(
        "no hay pantalla disponible y no se encontró Xvfb para crear una (paquete xvfb)");
  }
  const std::string server(program);
  g_free(program);

  GError* error = nullptr;
  char* madeFolder = g_dir_make_tmp("velumo-display-XXXXXX", &error);
  if (madeFolder == nullptr) {
    const std::string why = error->message;
    g_error_free(error);
    throw StartupError("no se pudo preparar la pantalla virtual: " + why);
  }
  const std::string folder(madeFolder);
  g_free(madeFolder);
  const std::string authFile = folder + "/Xauthority";
  const std::string entry = authorityEntry(randomCookie());
  if (!g_file_set_contents_full(authFile.c_str(), entry.data(), static_cast<gssize>(entry.size()),
                                G_FILE_SET_CONTENTS_NONE, 0600, &error)) {
    const std::string why = error->message;
    g_error_free(error);
    removeFolder(folder, {});
    throw StartupError("no se pudo preparar la pantalla virtual: " + why);
  }

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    removeFolder(folder, authFile);
    throw StartupError("no se pudo iniciar la pantalla virtual: " + std::string(g_strerror(errno)));
  }
  // Everything the child needs is made before fork: between fork and exec only plain system
  // calls are safe in a program that may already run threads.
  const std::string fdText = std::to_string(pipeFds[1]);
  // Nothing is ever shown on it: a small screen and no GL (the page is drawn without compositing)
  // make it start in a fraction of the time.
  std::vector<std::string> words = {server,   "-displayfd", fdText,       "-auth",
                                    authFile, "-nolisten",  "tcp",        "-screen",
                                    "0",      "640x480x24", "-extension", "GLX"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();

  const pid_t child = ::fork();
  if (child < 0) {
    const int why = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    removeFolder(folder, authFile);
    throw StartupError("no se pudo iniciar la pantalla virtual: " + std::string(g_strerror(why)));
  }
  if (child == 0) {
    // The server goes with this process however it ends, a kill included.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, STDIN_FILENO);
      ::dup2(devNull, STDOUT_FILENO);
      ::dup2(devNull, STDERR_FILENO);
    }
    ::fcntl(pipeFds[1], F_SETFD, 0);  // the one descriptor the server inherits
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  const std::string number = readDisplayNumber(pipeFds[0]);
  ::close(pipeFds[0]);
  std::unique_ptr<VirtualDisplay> display(new VirtualDisplay(child, folder));
  if (number.empty()) {
    display->stop();
    throw StartupError("la pantalla virtual (Xvfb) no arrancó");
  }
  display->number_ = number;
  return display;
}

void VirtualDisplay::publish() const {
  g_setenv("DISPLAY", (":" + number_).c_str(), TRUE);
  g_setenv("XAUTHORITY", (folder_ + "/Xauthority").c_str(), TRUE);
  // GTK would otherwise prefer a Wayland session the program may have been started from.
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_unsetenv("WAYLAND_DISPLAY");
}

VirtualDisplay::~VirtualDisplay() { stop(); }

void VirtualDisplay::stop() {
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    int status = 0;
    while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {
    }
    server_ = 0;
  }
  if (!folder_.empty()) {
    removeFolder(folder_, folder_ + "/Xauthority");
    folder_.clear();
  }
}

}  // namespace velumo::platform::gtk
