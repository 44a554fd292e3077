// Velumo Desktop's window: starts the host — command table, document store, window — in the
// required order. `velumo-desktop` hands itself over to this program for everything but the export
// command, so that only the window loads GTK and WebKit.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>
#include <utility>

#include "backup_copy.h"
#include "build_settings.h"
#include "commands.h"
#include "document_store.h"
#include "host_commands.h"
#include "platform/printing.h"
#include "platform/shell.h"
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

}  // namespace

int main(int argc, char** argv) {
  // Raster exports encode pages of several megabytes on every core, and the C library's default of
  // a heap per thread (up to eight per core) kept each heap's freed pages for itself: a photo
  // background's 500-sheet PDF peaked about 150 MB higher than with two heaps, and was no faster.
  mallopt(M_ARENA_MAX, 2);
  // The window takes no options but --automation; anything else is left alone, as it always was.
  const bool automation = std::any_of(argv + 1, argv + argc, [](const char* arg) {
    return std::string_view(arg) == "--automation";
  });
  try {
    // The window system first: the external-link and dialog facilities live in it.
    auto shell = velumo::platform::createShell({automation});

    velumo::CommandTable table = velumo::CommandTable::native();
    // Command bodies are wired in here, each with the platform services it needs.
    velumo::HostCommandServices services{velumo::platform::createFileDialogs(),
                                         std::string(kApiUrl), relayOptions()};
    services.backupFolder = velumo::programDataFolder();
    services.printing = velumo::platform::createPrinting();
    velumo::wireHostCommands(table, std::move(services));

    // Dialog commands wait on a worker for the user, so keep threads to spare for the others.
    // Relayed requests, output runs and printing run on the dispatcher's lanes, never on these.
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
