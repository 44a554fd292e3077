// The native command table: the command names, their arguments, and how a bridge call runs.
#include "commands.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "worker_pool.h"

namespace velumo {

using nlohmann::json;

// Holds the list of native commands, checks each call against the arguments its command declares
// and runs it on the thread its lane calls for. CommandDispatcher::invoke passes a call to
// CommandTable::check, which gives back either an error text or a normalised argument object.
// Refused calls and Direct ones are answered on the calling thread; the rest go through
// CommandLanes to a pool. Queued tasks keep pointers into the table, so it must be filled before
// the first call and outlive the last task.
std::string unknownCommandError(std::string_view name) {
  return "Comando desconocido: " + std::string(name);
}

std::string argumentsNotObjectError(std::string_view command) {
  return "Los argumentos de " + std::string(command) + " deben ser un objeto";
}

std::string missingArgumentError(std::string_view command, std::string_view argument) {
  return "Falta el argumento '" + std::string(argument) + "' de " + std::string(command);
}

// The list and object flags are tested in the same order as in check, so the text names the type
// that was really required.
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
  using enum CommandLane;
  const ArgumentSpec sheets{.name = "sheets", .list = true};
  // In the short argument form a second value sets `nullable`, as in {"body", true}. The closing
  // {} leaves the body empty, so a command answers notAvailableError until a body or a binder is
  // wired in.
  return CommandTable({
      {"project_open_dialog", {}, Worker, {}},
      {"project_save_dialog", {{"defaultName"}, {"content"}}, Worker, {}},
      {"project_open_file", {{"path"}}, Worker, {}},
      {"project_save_file", {{"path"}, {"content"}}, Worker, {}},
      {"project_read_part", {{"path"}, {"offset"}}, Worker, {}},
      {"project_write_start", {{"path"}}, Worker, {}},
      {"project_write_part", {{"write"}, {"text"}}, Worker, {}},
      {"project_write_finish", {{"write"}}, Worker, {}},
      {"project_write_cancel", {{"write"}}, Worker, {}},
      {"api_request", {{"method"}, {"path"}, {"body", true}, {"token", true}}, Network, {}},
      {"get_hardware_id", {}, Direct, {}},
      {"output_choose_target", {{"defaultName"}, {"kind"}}, OutputDialog, {}},
      {"output_start", {{"target"}, {.name = "job", .object = true}}, OutputRuns, {}},
      {"output_add_sheets", {{"job"}, sheets}, OutputRuns, {}},
      {"output_finish", {{"job"}}, OutputRuns, {}},
      // Bound where the call arrives (the stop is marked at once), run behind the run's batches.
      {"output_cancel", {{"job"}}, OutputRuns, {}},
      // Answered at once, beside the run's own thread: the page shows each sheet as it is written.
      {"output_progress", {{"job"}}, Direct, {}},
      {"backup_write", {{"content"}}, Worker, {}},
      {"backup_write_start", {}, Worker, {}},
      {"backup_read", {}, Worker, {}},
      {"backup_remove", {}, Worker, {}},
      // A batch's texts take a few milliseconds, less than handing them to another thread and back.
      {"measure_texts",
       {{.name = "fonts", .list = true}, {.name = "texts", .list = true}},
       Direct,
       {}},
      {"print_printers", {}, PrintWaits, {}},
      {"print_start",
       {{.name = "job", .object = true}, {"copies"}, {"title"}, {"printer"}, {"corrections"}},
       PrintRuns,
       {}},
      {"print_add_sheets", {{"job"}, sheets}, PrintRuns, {}},
      {"print_finish", {{"job"}}, PrintWaits, {}},
      // The stop is passed on where the call arrives; what is left runs on the pool.
      {"print_cancel", {{"job"}}, Worker, {}},
  });
}

CommandTable::CommandTable(std::vector<CommandSpec> commands) : commands_(std::move(commands)) {}

// Throws rather than returning null like find, so wiring a misspelt name fails at once instead of
// leaving a command without its body.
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
  // Built afresh from the declared arguments, which drops any extra key the page sent.
  json normalised = json::object();
  for (const auto& argument : command->arguments) {
    const bool present = args.is_object() && args.contains(argument.name);
    // The value is moved out, so a long list is not copied. `present` has to be taken first,
    // because it later tells a missing argument from a wrongly typed one.
    json value = present ? std::move(args[argument.name]) : json(nullptr);
    const bool typed = argument.list     ? value.is_array()
                       : argument.object ? value.is_object()
                                         : value.is_string();
    // A nullable argument left out is already null here and is stored as such. For api_request, no
    // "token" gives null, a "token" of 5 is a type error, and no "path" is a missing argument.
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
  // Set only once every argument has passed: invoke takes a null command as the sign of a refusal.
  result.command = command;
  result.arguments = std::move(normalised);
  return result;
}

namespace {

CommandOutcome runBody(const CommandSpec& command, const CommandBody& body, json args) {
  // Calling an empty std::function would throw, and the page would get that exception's text
  // instead of this one.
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

// Threads of each lane that has its own; the shared pool's count is its owner's.
std::size_t ownThreads(CommandLane lane) {
  // Worker and Direct never reach this, since post deals with them first; the default covers the
  // lanes that run on one thread, where calls keep their order.
  switch (lane) {
    case CommandLane::Network:
      return kNetworkThreads;
    case CommandLane::PrintWaits:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

CommandLanes::CommandLanes(WorkerPool& shared) : shared_(shared) {}

// Defined here because destroying the pools needs the complete WorkerPool, which the header only
// declares.
CommandLanes::~CommandLanes() = default;

void CommandLanes::post(CommandLane lane, std::function<void()> task) {
  if (lane == CommandLane::Direct) {
    // Runs to its end before post returns, so a slow task holds up the caller.
    task();
    return;
  }
  if (lane == CommandLane::Worker) {
    shared_.post(std::move(task));
    return;
  }
  WorkerPool* pool = nullptr;
  {
    // The lock covers only finding or making the pool, so two first calls to a lane cannot create
    // it twice. The pointer stays good after the lock is released, because pools stay in the map
    // until the lanes are destroyed.
    std::lock_guard lock(mutex_);
    auto& own = own_[lane];
    if (!own) own = std::make_unique<WorkerPool>(ownThreads(lane));
    pool = own.get();
  }
  pool->post(std::move(task));
}

CommandDispatcher::CommandDispatcher(const CommandTable& table, WorkerPool& pool)
    : table_(table), lanes_(std::make_unique<CommandLanes>(pool)) {}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::invoke(std::string_view name, json args, CommandReply reply) const {
  auto checked = table_.check(name, std::move(args));
  if (checked.command == nullptr) {
    reply(CommandOutcome::failure(std::move(checked.error)));
    return;
  }
  const CommandSpec* command = checked.command;
  // Direct commands are answered before the binder is looked at, so a binder set on one has no
  // effect.
  if (command->lane == CommandLane::Direct) {
    reply(runBody(*command, command->body, std::move(checked.arguments)));
    return;
  }
  CommandBody body = command->body;
  if (command->binder) {
    // Runs now, on the calling thread, so a place in line follows call order rather than the order
    // in which workers wake. The binder must copy whatever its work needs: the arguments are moved
    // into the task below, and the wrapped body ignores them.
    auto work = command->binder(checked.arguments);
    body = [work = std::move(work)](const json&) { return work(); };
  }
  // The task is mutable so that the arguments can be moved on into the body. The reply is called
  // on the lane's thread, after runBody has turned any exception into a failure.
  lanes_->post(command->lane,
               [command, body = std::move(body), arguments = std::move(checked.arguments),
                reply = std::move(reply)]() mutable {
                 reply(runBody(*command, body, std::move(arguments)));
               });
}

}  // namespace velumo
