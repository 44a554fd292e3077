// Wires the bodies of the file, relay, identity and output commands into the native command table.
#include "host_commands.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "backup_copy.h"
#include "download_names.h"
#include "file_commands.h"
#include "output/output_engine.h"
#include "worker_pool.h"

namespace velumo {
namespace {

using nlohmann::json;

CommandOutcome toCommand(FileOutcome outcome) {
  return outcome.ok ? CommandOutcome::success(std::move(outcome.value))
                    : CommandOutcome::failure(std::move(outcome.error));
}

std::optional<std::string> optionalText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

CommandLane laneOf(std::shared_ptr<WorkerPool> pool) {
  return [pool = std::move(pool)](std::function<void()> task) { pool->post(std::move(task)); };
}

CommandOutcome outputCommand(const std::function<json()>& work) {
  try {
    return CommandOutcome::success(work());
  } catch (const output::OutputError& error) {
    return CommandOutcome::failure(error.what());
  }
}

void wireOutputCommands(CommandTable& table, std::shared_ptr<platform::OutputDialogs> dialogs) {
  auto engine = std::make_shared<output::OutputEngine>();
  // Runs in call order on one thread; the save dialog, which waits for the user, on another.
  const CommandLane runs = laneOf(std::make_shared<WorkerPool>(1));
  const CommandLane dialog = laneOf(std::make_shared<WorkerPool>(1));

  table.setBody("output_choose_target", [dialogs](const json& args) {
    const std::string kind = args.at("kind");
    if (kind != "pdf" && kind != "png" && kind != "jpg" && kind != "zip") {
      return CommandOutcome::failure("Tipo de archivo de salida desconocido: " + kind);
    }
    if (!dialogs) return CommandOutcome::failure(notAvailableError("output_choose_target"));
    const std::string defaultName = args.at("defaultName");
    const auto choice = dialogs->chooseOutputFile(visibleFileName(defaultName), kind);
    switch (choice.kind) {
      case platform::DialogChoice::Kind::LocalPath:
        return CommandOutcome::success(choice.path);
      case platform::DialogChoice::Kind::NonLocal:
        return CommandOutcome::failure("Elegí una carpeta de este equipo para guardar el archivo");
      case platform::DialogChoice::Kind::Cancelled:
        break;
    }
    return CommandOutcome::success(nullptr);
  });
  table.setLane("output_choose_target", dialog);

  table.setBody("output_start", [engine](const json& args) {
    return outputCommand([&] {
      return json{{"job", engine->start(args.at("target"), args.at("job"))}};
    });
  });
  table.setBody("output_add_sheets", [engine](json args) {
    return outputCommand([&] {
      return json{{"written", engine->addSheets(args.at("job"), std::move(args.at("sheets")))}};
    });
  });
  table.setBody("output_finish", [engine](const json& args) {
    return outputCommand([&] {
      const auto done = engine->finish(args.at("job"));
      return json{{"path", done.path}, {"bytes", done.bytes}};
    });
  });
  // The stop is marked the moment the call arrives, so a batch being painted ends at its next
  // sheet instead of the cancel waiting for the whole batch.
  table.setBinder("output_cancel", [engine](const json& args) {
    const std::string job = args.at("job");
    engine->requestCancel(job);
    return std::function<CommandOutcome()>([engine, job] {
      return outputCommand([&] {
        engine->cancel(job);
        return json(nullptr);
      });
    });
  });
  // Answered at once, beside the run's own thread: a batch of large sheets takes many seconds,
  // and the page shows each sheet as it is written.
  table.setBody("output_progress", [engine](const json& args) {
    return outputCommand([&] { return json{{"written", engine->progress(args.at("job"))}}; });
  });
  for (const char* name : {"output_start", "output_add_sheets", "output_finish", "output_cancel"}) {
    table.setLane(name, runs);
  }
}

// A write, removal or read keeps its place in line from the moment the call arrives, like a project
// save.
void wireBackupCommands(CommandTable& table, const std::string& folder) {
  auto backup = std::make_shared<BackupCopy>(folder);
  table.setBinder("backup_write", [backup](const json& args) {
    auto ticket = std::make_shared<WriteSequencer::Ticket>(backup->reserveWrite());
    return [backup, content = args.at("content").get<std::string>(), ticket] {
      return toCommand(backup->write(content, std::move(*ticket)));
    };
  });
  table.setBinder("backup_read", [backup](const json&) {
    auto ticket = std::make_shared<WriteSequencer::Ticket>(backup->reserveWrite());
    return std::function<CommandOutcome()>(
        [backup, ticket] { return toCommand(backup->read(std::move(*ticket))); });
  });
  table.setBinder("backup_remove", [backup](const json&) {
    auto ticket = std::make_shared<WriteSequencer::Ticket>(backup->reserveWrite());
    return std::function<CommandOutcome()>(
        [backup, ticket] { return toCommand(backup->remove(std::move(*ticket))); });
  });
}

}  // namespace

void wireHostCommands(CommandTable& table, HostCommandServices services) {
  auto dialogs = services.dialogs;
  // The file commands hold the dialogs by reference; their owner keeps the dialogs alive with them.
  auto files = std::shared_ptr<FileCommands>(new FileCommands(*dialogs),
                                             [dialogs](FileCommands* f) { delete f; });
  auto relay = std::make_shared<Relay>(services.apiBaseUrl, services.relayOptions);

  table.setBody("project_open_dialog",
                [files](const json&) { return toCommand(files->openDialog()); });
  table.setBody("project_save_dialog", [files](const json& args) {
    return toCommand(files->saveDialog(args.at("defaultName"), args.at("content")));
  });
  table.setBody("project_open_file",
                [files](const json& args) { return toCommand(files->openFile(args.at("path"))); });
  // The write's place in line is taken when the call arrives, not when a worker gets to it.
  table.setBinder("project_save_file", [files](const json& args) {
    const std::string path = args.at("path");
    auto ticket = std::make_shared<WriteSequencer::Ticket>(files->reserveWrite(path));
    return [files, path, content = args.at("content").get<std::string>(), ticket] {
      return toCommand(files->saveFile(path, content, std::move(*ticket)));
    };
  });
  // The call's time limit starts when the page asks, not when a network thread is free for it.
  table.setBinder("api_request", [relay](const json& args) {
    RelayRequest request{args.at("method"), args.at("path"), optionalText(args.at("body")),
                         optionalText(args.at("token")), std::chrono::steady_clock::now()};
    return std::function<CommandOutcome()>([relay, request = std::move(request)] {
      RelayOutcome outcome = relay->send(request);
      return outcome.ok ? CommandOutcome::success(std::move(outcome.value))
                        : CommandOutcome::failure(std::move(outcome.error));
    });
  });
  table.setBody("get_hardware_id", [hardware = services.hardware](const json&) {
    return CommandOutcome::success(hardwareId(hardware));
  });
  auto outputDialogs = services.outputDialogs
                           ? services.outputDialogs
                           : std::dynamic_pointer_cast<platform::OutputDialogs>(dialogs);
  wireOutputCommands(table, std::move(outputDialogs));
  wireBackupCommands(table, services.backupFolder);
}

}  // namespace velumo
