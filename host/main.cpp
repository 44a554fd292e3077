// Velumo Desktop: starts the host — command table, document store, window — in the required order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>

#include "build_settings.h"
#include "commands.h"
#include "document_store.h"
#include "host_commands.h"
#include "platform/shell.h"
#include "worker_pool.h"

namespace {

// Only --automation is understood; the program reads nothing else from its command line.
velumo::platform::ShellOptions readOptions(int argc, char** argv) {
  velumo::platform::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return options;
}

#ifdef VELUMO_STANDIN_API_URL
// The test build: it talks to the local stand-in of the account service, whose certificate comes
// from a certificate authority the tests make.
constexpr std::string_view kApiUrl = VELUMO_STANDIN_API_URL;
velumo::RelayOptions relayOptions() { return {VELUMO_STANDIN_CA_FILE}; }
#else
constexpr std::string_view kApiUrl = velumo::settings::kApiUrl;
velumo::RelayOptions relayOptions() { return {}; }
#endif

}  // namespace

int main(int argc, char** argv) {
  try {
    // The window system first: the external-link and dialog facilities live in it.
    auto shell = velumo::platform::createShell(readOptions(argc, argv));

    velumo::CommandTable table = velumo::CommandTable::native();
    // Command bodies are wired in here, each with the platform services it needs.
    velumo::wireHostCommands(
        table, {velumo::platform::createFileDialogs(), std::string(kApiUrl), relayOptions()});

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
    std::cerr << "error al ejecutar Velumo Desktop: " << error.what() << std::endl;
    return 101;
  }
}
