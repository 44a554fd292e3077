// Velumo Desktop: runs an unattended export (`velumo-desktop export …`) in the host's own script
// engine, with no window system at all, or hands itself over to the window program. Only the window
// loads GTK and WebKit, so an export neither pays for them nor needs a display.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "commands.h"
#include "document_store.h"
#include "export_command_line.h"
#include "export_script.h"
#include "output/text_metrics.h"
#include "output_commands.h"
#include "unattended_export.h"
#include "worker_pool.h"

namespace {

constexpr const char* kStartupFailure = "error al ejecutar Velumo Desktop: ";

// The export command's program and its QR encoder, in the store compiled into this executable.
constexpr const char* kExportProgram = "export.js";
constexpr const char* kQrEncoderProgram = "export-qr.js";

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

// What ends the run: the program's report, a signal, or a program that can no longer go on. The
// first one wins; it also stops the main loop.
class RunEnd {
 public:
  explicit RunEnd(GMainLoop* loop) : loop_(loop) {}
  void set(velumo::ExportOutcome outcome) {
    {
      std::lock_guard lock(mutex_);
      if (!outcome_) outcome_ = std::move(outcome);
    }
    g_main_loop_quit(loop_);
  }
  std::optional<velumo::ExportOutcome> get() {
    std::lock_guard lock(mutex_);
    return outcome_;
  }

 private:
  GMainLoop* loop_;
  std::mutex mutex_;
  std::optional<velumo::ExportOutcome> outcome_;
};

gboolean onStopSignal(gpointer data) {
  static_cast<RunEnd*>(data)->set({velumo::ExportStatus::Interrupted,
                                   "Exportación interrumpida: no se escribió ningún archivo"});
  return G_SOURCE_CONTINUE;
}

std::string storedProgram(const char* name) {
  const velumo::DocumentStore scripts(velumo::embeddedExportScripts());
  const velumo::StoredDocument* entry = scripts.find(name);
  auto program = entry ? velumo::decompressBrotli(entry->compressed) : std::nullopt;
  if (!program) throw std::runtime_error(std::string("falta el programa ") + name);
  return *program;
}

int runExport(const velumo::ExportRequest& request) {
  using velumo::ExportStatus;
  // Messages go to the standard error the user gave; the script engine and the libraries write
  // their diagnostics to a standard error of their own that nobody reads, so a script sees one
  // line per failure and nothing else.
  const int messages = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int out = messages >= 0 ? messages : STDERR_FILENO;
  const bool terminal = ::isatty(out) == 1;

  // Ctrl+C is the run's from the start: one pressed while the project is still being read ends the
  // run as one pressed later does, once the loop below looks at it.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto end = std::make_shared<RunEnd>(loop);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(signal, onStopSignal, end.get());

  auto prepared = velumo::prepareExportJob(request);
  if (auto* problem = std::get_if<velumo::ExportOutcome>(&prepared)) {
    writeLine(out, problem->message);
    return static_cast<int>(problem->status);
  }
  if (const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC); devNull >= 0) {
    ::dup2(devNull, STDERR_FILENO);
    ::close(devNull);
  }

  auto progress = std::make_shared<velumo::ProgressLine>(out, terminal);
  auto outputs = std::make_shared<velumo::OpenOutputs>();
  int status = 0;
  try {
    // The output engine's commands as the window wires them: one engine for the dialog and the
    // command line. There is no window, so no save dialog.
    velumo::CommandTable engine = velumo::CommandTable::native();
    velumo::wireOutputCommands(engine, nullptr);
    const velumo::CommandTable table = velumo::unattendedCommandTable(
        engine, progress, outputs,
        [end](velumo::ExportOutcome outcome) { end->set(std::move(outcome)); });
    velumo::WorkerPool pool(2);
    velumo::ExportScript script({&table, &pool, std::make_shared<velumo::output::TextMeasurer>(),
                                 std::get<nlohmann::json>(prepared).dump(),
                                 storedProgram(kQrEncoderProgram),
                                 !request.data.empty() || request.each.has_value(), [end] {
                                   end->set({ExportStatus::Failed,
                                             "Error al exportar: la exportación terminó sin "
                                             "informar"});
                                 }});
    script.start(storedProgram(kExportProgram), "velumo://export.js");
    g_main_loop_run(loop);

    progress->clear();
    const auto outcome = end->get();
    // Whatever ended the run early, the files it was writing go with it.
    if (!outcome || outcome->status != ExportStatus::Done) outputs->cancelAll(table);
    if (outcome && !outcome->message.empty()) writeLine(out, outcome->message);
    status = static_cast<int>(outcome ? outcome->status : ExportStatus::Failed);
    // Ends here, before the script, the pool and the engine are taken down: a worker still busy
    // with an interrupted run would otherwise answer into a script that is gone.
    std::fflush(nullptr);
    std::_Exit(status);
  } catch (const std::exception& error) {
    progress->clear();
    writeLine(out, kStartupFailure + std::string(error.what()));
    status = static_cast<int>(ExportStatus::StartupFailure);
  }
  // Workers still busy are dropped with the process; the output engine never leaves a partial
  // file at the target.
  std::fflush(nullptr);
  std::_Exit(status);
}

// The window program: beside this one in the build, in the library folder once installed.
std::vector<std::string> windowProgramPlaces() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  return {(folder / VELUMO_WINDOW_PROGRAM_NAME).string(),
          (folder / VELUMO_WINDOW_PROGRAM_FROM_BINDIR).lexically_normal().string()};
}

// Replaces this process by the window program, with the same arguments; returns only on failure.
int runWindow(char** argv) {
  std::string tried;
  for (const auto& place : windowProgramPlaces()) {
    ::execv(place.c_str(), argv);
    if (errno != ENOENT) {
      tried = place + ": " + std::strerror(errno);
      break;
    }
    tried = place + ": " + std::strerror(errno);
  }
  std::cerr << kStartupFailure << "no se pudo abrir la ventana (" << tried << ")" << std::endl;
  return 101;
}

// Memory settings for long export runs, made before any thread starts.
void limitRunMemory() {
  // Raster exports encode pages of several megabytes on every core, and the C library's default of
  // a heap per thread (up to eight per core) kept each heap's freed pages for itself: a photo
  // background's 500-sheet PDF peaked about 150 MB higher than with two heaps, and was no faster.
  mallopt(M_ARENA_MAX, 2);
}

}  // namespace

int main(int argc, char** argv) {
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
  if (const auto* request = std::get_if<velumo::ExportRequest>(&line)) {
    limitRunMemory();
    return runExport(*request);
  }
  return runWindow(argv);
}
