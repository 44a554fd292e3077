// The native command table: the command names, their arguments, and how a bridge call runs.
#include "commands.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "worker_pool.h"

namespace velumo {

using nlohmann::json;

CommandOutcome CommandOutcome::success(json value) {
  return CommandOutcome{true, std::move(value), {}};
}

CommandOutcome CommandOutcome::failure(std::string error) {
  return CommandOutcome{false, nullptr, std::move(error)};
}

std::string unknownCommandError(std::string_view name) {
  return "Comando desconocido: " + std::string(name);
}

std::string argumentsNotObjectError(std::string_view command) {
  return "Los argumentos de " + std::string(command) + " deben ser un objeto";
}

std::string missingArgumentError(std::string_view command, std::string_view argument) {
  return "Falta el argumento '" + std::string(argument) + "' de " + std::string(command);
}

std::string wrongArgumentTypeError(std::string_view command, const ArgumentSpec& argument) {
  return "El argumento '" + argument.name + "' de " + std::string(command) +
         (argument.list       ? " debe ser una lista"
          : argument.object   ? " debe ser un objeto"
          : argument.nullable ? " debe ser un texto o null"
                              : " debe ser un texto");
}

std::string notAvailableError(std::string_view command) {
  return "El comando " + std::string(command) + " todavía no está disponible";
}

CommandTable CommandTable::native() {
  return CommandTable({
      {"project_open_dialog", {}, CommandMode::Worker, {}},
      {"project_save_dialog", {{"defaultName"}, {"content"}}, CommandMode::Worker, {}},
      {"project_open_file", {{"path"}}, CommandMode::Worker, {}},
      {"project_save_file", {{"path"}, {"content"}}, CommandMode::Worker, {}},
      {"api_request",
       {{"method"}, {"path"}, {"body", true}, {"token", true}},
       CommandMode::Network,
       {}},
      {"get_hardware_id", {}, CommandMode::Direct, {}},
      {"output_choose_target", {{"defaultName"}, {"kind"}}, CommandMode::Worker, {}},
      {"output_start", {{"target"}, {.name = "job", .object = true}}, CommandMode::Worker, {}},
      {"output_add_sheets", {{"job"}, {.name = "sheets", .list = true}}, CommandMode::Worker, {}},
      {"output_finish", {{"job"}}, CommandMode::Worker, {}},
      {"output_cancel", {{"job"}}, CommandMode::Worker, {}},
      {"output_progress", {{"job"}}, CommandMode::Direct, {}},
      {"backup_write", {{"content"}}, CommandMode::Worker, {}},
      {"backup_read", {}, CommandMode::Worker, {}},
      {"backup_remove", {}, CommandMode::Worker, {}},
      {"measure_texts",
       {{.name = "fonts", .list = true}, {.name = "texts", .list = true}},
       CommandMode::Direct,
       {}},
      {"print_printers", {}, CommandMode::Worker, {}},
      {"print_start",
       {{.name = "job", .object = true}, {"copies"}, {"title"}, {"printer"}, {"corrections"}},
       CommandMode::Worker,
       {}},
      {"print_add_sheets", {{"job"}, {.name = "sheets", .list = true}}, CommandMode::Worker, {}},
      {"print_finish", {{"job"}}, CommandMode::Worker, {}},
      {"print_cancel", {{"job"}}, CommandMode::Worker, {}},
  });
}

CommandTable::CommandTable(std::vector<CommandSpec> commands) : commands_(std::move(commands)) {}

CommandSpec& CommandTable::named(std::string_view name) {
  for (auto& command : commands_) {
    if (command.name == name) return command;
  }
  throw std::invalid_argument(unknownCommandError(name));
}

void CommandTable::setBody(std::string_view name, CommandBody body) {
  named(name).body = std::move(body);
}

void CommandTable::setBinder(std::string_view name, CommandBinder binder) {
  named(name).binder = std::move(binder);
}

void CommandTable::setLane(std::string_view name, CommandLane lane) {
  named(name).lane = std::move(lane);
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  for (const auto& command : commands_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

CommandTable::Checked CommandTable::check(std::string_view name, json args) const {
  Checked result;
  const CommandSpec* command = find(name);
  if (command == nullptr) {
    result.error = unknownCommandError(name);
    return result;
  }
  // The page may leave the argument object out entirely for commands that take none.
  if (!args.is_null() && !args.is_object()) {
    result.error = argumentsNotObjectError(name);
    return result;
  }
  json normalised = json::object();
  for (const auto& argument : command->arguments) {
    const bool present = args.is_object() && args.contains(argument.name);
    json value = present ? std::move(args[argument.name]) : json(nullptr);
    const bool typed = argument.list     ? value.is_array()
                       : argument.object ? value.is_object()
                                         : value.is_string();
    if (typed || (argument.nullable && value.is_null())) {
      normalised[argument.name] = std::move(value);
    } else if (!present) {
      result.error = missingArgumentError(name, argument.name);
      return result;
    } else {
      result.error = wrongArgumentTypeError(name, argument);
      return result;
    }
  }
  result.command = command;
  result.arguments = std::move(normalised);
  return result;
}

namespace {

CommandOutcome runBody(const CommandSpec& command, const CommandBody& body, json args) {
  if (!body) return CommandOutcome::failure(notAvailableError(command.name));
  // A body that throws must still answer the page, or its Promise would never settle.
  try {
    return body(std::move(args));
  } catch (const std::exception& error) {
    return CommandOutcome::failure(error.what());
  } catch (...) {
    return CommandOutcome::failure("Error interno en " + command.name);
  }
}

}  // namespace

CommandDispatcher::CommandDispatcher(const CommandTable& table, WorkerPool& pool)
    : table_(table), pool_(pool), networkPool_(std::make_unique<WorkerPool>(kNetworkThreads)) {}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::invoke(std::string_view name, json args, CommandReply reply) const {
  auto checked = table_.check(name, std::move(args));
  if (checked.command == nullptr) {
    reply(CommandOutcome::failure(std::move(checked.error)));
    return;
  }
  const CommandSpec* command = checked.command;
  if (command->mode == CommandMode::Direct) {
    reply(runBody(*command, command->body, std::move(checked.arguments)));
    return;
  }
  CommandBody body = command->body;
  if (command->binder) {
    auto work = command->binder(checked.arguments);
    body = [work = std::move(work)](const json&) { return work(); };
  }
  auto task = [command, body = std::move(body), arguments = std::move(checked.arguments),
               reply = std::move(reply)]() mutable {
    reply(runBody(*command, body, std::move(arguments)));
  };
  if (command->lane) {
    command->lane(std::move(task));
  } else {
    // Relay calls wait on the network: they never hold the threads that file commands run on.
    WorkerPool& pool = command->mode == CommandMode::Network ? *networkPool_ : pool_;
    pool.post(std::move(task));
  }
}

}  // namespace velumo
