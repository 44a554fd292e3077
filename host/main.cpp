// Velumo Desktop: starts the host — command table, document store, window — in the required order,
// or runs an unattended export (`velumo-desktop export …`) without showing any window.
#include <fcntl.h>
#include <glib-unix.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "backup_copy.h"
#include "build_settings.h"
#include "commands.h"
#include "document_store.h"
#include "export_command_line.h"
#include "host_commands.h"
#include "platform/main_thread.h"
#include "platform/shell.h"
#include "unattended_export.h"
#include "worker_pool.h"

namespace {

#ifdef VELUMO_STANDIN_API_URL
// The test build: it talks to the local stand-in of the account service, whose certificate comes
// from a certificate authority the tests make.
constexpr std::string_view kApiUrl = VELUMO_STANDIN_API_URL;
velumo::RelayOptions relayOptions() { return {VELUMO_STANDIN_CA_FILE}; }
#else
constexpr std::string_view kApiUrl = velumo::settings::kApiUrl;
velumo::RelayOptions relayOptions() { return {}; }
#endif

constexpr const char* kStartupFailure = "error al ejecutar Velumo Desktop: ";

// The document of the designer that performs an unattended export.
constexpr const char* kExportLocation = "cli.html";

int runWindow(const velumo::WindowRun& options) {
  try {
    // The window system first: the external-link and dialog facilities live in it.
    auto shell = velumo::platform::createShell({options.automation, false});

    velumo::CommandTable table = velumo::CommandTable::native();
    // Command bodies are wired in here, each with the platform services it needs.
    velumo::HostCommandServices services{velumo::platform::createFileDialogs(),
                                         std::string(kApiUrl), relayOptions()};
    services.backupFolder = velumo::programDataFolder();
    velumo::wireHostCommands(table, std::move(services));

    // Dialog commands wait on a worker for the user, so keep threads to spare for the others.
    // Relayed requests run on the dispatcher's own network threads, never on these.
    velumo::WorkerPool pool(std::max(4u, std::thread::hardware_concurrency()));
    const velumo::CommandDispatcher dispatcher(table, pool);
    const velumo::DocumentStore documents(velumo::embeddedDocuments());

    shell->run(documents, dispatcher);

    // The main window is closed: the program ends here, before the pool would wait for its
    // threads. Tasks still running (a relayed request within its time limit, a dialog command
    // waiting for a loop that has stopped) are dropped; a file write replaces its target
    // atomically, so an interrupted one leaves the old content.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  } catch (const std::exception& error) {
    std::cerr << kStartupFailure << error.what() << std::endl;
    return 101;
  }
}

void writeLine(int fd, const std::string& text) {
  const std::string line = text + "\n";
  std::size_t used = 0;
  while (used < line.size()) {
    const ssize_t n = ::write(fd, line.data() + used, line.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    used += static_cast<std::size_t>(n);
  }
}

// What ends the run: the designer's report, a signal, or a page that failed. The first one wins.
class RunEnd {
 public:
  void set(velumo::ExportOutcome outcome) {
    std::lock_guard lock(mutex_);
    if (!outcome_) outcome_ = std::move(outcome);
  }
  std::optional<velumo::ExportOutcome> get() {
    std::lock_guard lock(mutex_);
    return outcome_;
  }

 private:
  std::mutex mutex_;
  std::optional<velumo::ExportOutcome> outcome_;
};

gboolean onStopSignal(gpointer data) {
  static_cast<RunEnd*>(data)->set({velumo::ExportStatus::Interrupted,
                                   "Exportación interrumpida: no se escribió ningún archivo"});
  velumo::platform::stopEventLoop();
  return G_SOURCE_CONTINUE;
}

int runExport(const velumo::ExportRequest& request) {
  using velumo::ExportStatus;
  // Messages go to the standard error the user gave; the window system, the web view's processes
  // and the virtual display write their diagnostics to a standard error of their own that nobody
  // reads, so a script sees one line per failure and nothing else.
  const int messages = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int out = messages >= 0 ? messages : STDERR_FILENO;
  const bool terminal = ::isatty(out) == 1;

  auto prepared = velumo::prepareExportJob(request);
  if (auto* problem = std::get_if<velumo::ExportOutcome>(&prepared)) {
    writeLine(out, problem->message);
    return static_cast<int>(problem->status);
  }
  if (const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC); devNull >= 0) {
    ::dup2(devNull, STDERR_FILENO);
    ::close(devNull);
  }

  auto end = std::make_shared<RunEnd>();
  auto progress = std::make_shared<velumo::ProgressLine>(out, terminal);
  auto outputs = std::make_shared<velumo::OpenOutputs>();
  std::unique_ptr<velumo::platform::Shell> shell;
  int status = 0;
  try {
    shell = velumo::platform::createShell({false, true});

    // The window's table, bodies and all, from which the run takes only the output engine's
    // commands: one engine for the dialog and the command line.
    velumo::CommandTable full = velumo::CommandTable::native();
    velumo::wireHostCommands(
        full, {velumo::platform::createFileDialogs(), std::string(kApiUrl), relayOptions()});
    const velumo::CommandTable table =
        velumo::unattendedCommandTable(full, std::move(std::get<nlohmann::json>(prepared)),
                                       progress, outputs, [end](velumo::ExportOutcome outcome) {
                                         end->set(std::move(outcome));
                                         velumo::platform::stopEventLoop();
                                       });
    velumo::WorkerPool pool(std::max(2u, std::thread::hardware_concurrency()));
    const velumo::CommandDispatcher dispatcher(table, pool);
    const velumo::DocumentStore documents(velumo::embeddedDocuments());

    for (int signal : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(signal, onStopSignal, end.get());
    std::string pageFailure = "la exportación terminó sin informar";
    shell->runUnattended(documents, dispatcher, kExportLocation, [&](std::string why, bool loaded) {
      // A web view lost mid-run is a failed export; one that never loaded
      // is a program that could not start.
      if (loaded) end->set({ExportStatus::Failed, "Error al exportar: " + why});
      pageFailure = std::move(why);
    });

    progress->clear();
    const auto outcome = end->get();
    // Whatever ended the run early, the file it was writing goes with it.
    if (!outcome || outcome->status != ExportStatus::Done) outputs->cancelAll(table);
    if (outcome) {
      if (!outcome->message.empty()) writeLine(out, outcome->message);
      status = static_cast<int>(outcome->status);
    } else {
      writeLine(out, kStartupFailure + pageFailure);
      status = 101;
    }
  } catch (const std::exception& error) {
    progress->clear();
    writeLine(out, kStartupFailure + std::string(error.what()));
    status = 101;
  }
  // The event loop has stopped: workers still busy are dropped with the process, as in the
  // window; the output engine never leaves a partial file at the target.
  if (shell) shell->shutDown();
  std::fflush(nullptr);
  std::_Exit(status);
}

// Memory settings for long export runs, made before any thread or web process starts.
void limitRunMemory() {
  // Raster exports encode pages of several megabytes on every core, and the C library's default of
  // a heap per thread (up to eight per core) kept each heap's freed pages for itself: a photo
  // background's 500-sheet PDF peaked about 150 MB higher than with two heaps, and was no faster.
  mallopt(M_ARENA_MAX, 2);
}

}  // namespace

int main(int argc, char** argv) {
  limitRunMemory();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const velumo::CommandLine line = velumo::readCommandLine(args);
  if (std::holds_alternative<velumo::HelpRequest>(line)) {
    std::cout << velumo::usageText();
    return EXIT_SUCCESS;
  }
  if (const auto* error = std::get_if<velumo::ArgumentError>(&line)) {
    std::cerr << error->message << std::endl;
    return static_cast<int>(velumo::ExportStatus::BadArguments);
  }
  if (const auto* request = std::get_if<velumo::ExportRequest>(&line)) return runExport(*request);
  return runWindow(std::get<velumo::WindowRun>(line));
}
