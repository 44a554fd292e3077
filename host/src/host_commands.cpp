// Wires the bodies of the file, relay, identity, output and print commands into the native command
// table.
#include "host_commands.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "backup_copy.h"
#include "download_names.h"
#include "file_commands.h"
#include "output_commands.h"
#include "print_commands.h"
#include "project_parts.h"

namespace velumo {
namespace {

using nlohmann::json;

std::optional<std::string> optionalText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

// A write, removal or read keeps its place in line from the moment the call arrives, like a project
// save.
void wireBackupCommands(CommandTable& table, const std::string& folder,
                        std::shared_ptr<ProjectWrites> writes) {
  auto backup = std::make_shared<BackupCopy>(folder);
  // A large copy moves in parts, like a large project file: project_write_part, _finish and
  // _cancel carry on the write this starts.
  table.setBinder("backup_write_start", [backup, writes](const json&) {
    auto ticket = std::make_shared<WriteSequencer::Ticket>(backup->reserveWrite());
    return std::function<CommandOutcome()>([backup, writes, ticket] {
      return writes->startWith(backup->path(), std::move(*ticket),
                               [backup](const std::string& content, WriteSequencer::Ticket turn) {
                                 return backup->write(content, std::move(turn));
                               });
    });
  });
  table.setBinder("backup_write", [backup](const json& args) {
    auto ticket = std::make_shared<WriteSequencer::Ticket>(backup->reserveWrite());
    return [backup, content = args.at("content").get<std::string>(), ticket] {
      return backup->write(content, std::move(*ticket));
    };
  });
  table.setBinder("backup_read", [backup](const json&) {
    auto ticket = std::make_shared<WriteSequencer::Ticket>(backup->reserveWrite());
    return std::function<CommandOutcome()>(
        [backup, ticket] { return backup->read(std::move(*ticket)); });
  });
  table.setBinder("backup_remove", [backup](const json&) {
    auto ticket = std::make_shared<WriteSequencer::Ticket>(backup->reserveWrite());
    return std::function<CommandOutcome()>(
        [backup, ticket] { return backup->remove(std::move(*ticket)); });
  });
}

}  // namespace

void wireHostCommands(CommandTable& table, HostCommandServices services) {
  auto dialogs = services.dialogs;
  // The file commands hold the dialogs by reference; their owner keeps the dialogs alive with them.
  auto files = std::shared_ptr<FileCommands>(new FileCommands(*dialogs),
                                             [dialogs](FileCommands* f) { delete f; });
  auto relay = std::make_shared<Relay>(services.apiBaseUrl, services.relayOptions);

  table.setBody("project_open_dialog", [files](const json&) { return files->openDialog(); });
  table.setBody("project_save_dialog", [files](const json& args) {
    return files->saveDialog(args.at("defaultName"), args.at("content"));
  });
  table.setBody("project_open_file",
                [files](const json& args) { return files->openFile(args.at("path")); });
  // The write's place in line is taken when the call arrives, not when a worker gets to it.
  table.setBinder("project_save_file", [files](const json& args) {
    const std::string path = args.at("path");
    auto ticket = std::make_shared<WriteSequencer::Ticket>(files->reserveWrite(path));
    return [files, path, content = args.at("content").get<std::string>(), ticket] {
      return files->saveFile(path, content, std::move(*ticket));
    };
  });
  // A large design moves in parts; each write's place in line is taken when it starts.
  auto writes = std::make_shared<ProjectWrites>(files);
  table.setBody("project_read_part", [](const json& args) {
    return readProjectPart(args.at("path"), args.at("offset"));
  });
  table.setBinder("project_write_start", [files, writes](const json& args) {
    const std::string path = args.at("path");
    auto ticket = std::make_shared<WriteSequencer::Ticket>(files->reserveWrite(path));
    return [writes, path, ticket] { return writes->start(path, std::move(*ticket)); };
  });
  table.setBody("project_write_part", [writes](const json& args) {
    return writes->append(args.at("write"), args.at("text"));
  });
  table.setBody("project_write_finish",
                [writes](const json& args) { return writes->finish(args.at("write")); });
  table.setBody("project_write_cancel",
                [writes](const json& args) { return writes->cancel(args.at("write")); });
  // The call's time limit starts when the page asks, not when a network thread is free for it.
  table.setBinder("api_request", [relay](const json& args) {
    RelayRequest request{args.at("method"), args.at("path"), optionalText(args.at("body")),
                         optionalText(args.at("token")), std::chrono::steady_clock::now()};
    return std::function<CommandOutcome()>(
        [relay, request = std::move(request)] { return relay->send(request); });
  });
  table.setBody("get_hardware_id", [hardware = services.hardware](const json&) {
    return CommandOutcome::success(hardwareId(hardware));
  });
  auto outputDialogs = services.outputDialogs
                           ? services.outputDialogs
                           : std::dynamic_pointer_cast<platform::OutputDialogs>(dialogs);
  wireOutputCommands(table, std::move(outputDialogs));
  wirePrintCommands(table, services.printing);
  wireBackupCommands(table, services.backupFolder, writes);
}

}  // namespace velumo
