// The native command table: the command names, their arguments, and how a bridge call runs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velumo {

class WorkerPool;

// The answer of one command: a JSON value (null when the command has none) or a plain error text.
struct CommandOutcome {
  bool ok = false;
  nlohmann::json value;  // the result when ok; null for a command without one
  std::string error;     // the Spanish error text the page receives when not ok

  static CommandOutcome success(nlohmann::json value = nullptr);
  static CommandOutcome failure(std::string error);
};

// A body receives the argument object after validation: every declared argument is present,
// texts are strings, lists are arrays, objects are objects, a nullable argument the page left out
// is null, and nothing
// else is in it.
// It is given the object itself, so a body may move a large argument out instead of copying it.
using CommandBody = std::function<CommandOutcome(nlohmann::json args)>;

// Called on the dispatching thread, in call order, before a worker command is queued; returns the
// work for that one call. Lets a command keep its place in line (writes to one file land in the
// order they were requested even when workers pick them up in another order).
using CommandBinder = std::function<std::function<CommandOutcome()>(const nlohmann::json& args)>;

// Runs a worker command's task somewhere other than the shared pool (a command family's own
// threads), so that it neither waits behind nor holds up the others.
using CommandLane = std::function<void(std::function<void()>)>;

// An argument of the native commands is a text, a list (a JSON array) where the page sends many
// records at once, or an object where it sends one record (an output run's job); some may also be
// null.
struct ArgumentSpec {
  std::string name;
  bool nullable = false;  // null allowed; a missing argument then counts as null
  bool list = false;      // a JSON array instead of a text
  bool object = false;    // a JSON object instead of a text
};

enum class CommandMode {
  Worker,   // started as a task on the worker pool; calls may overlap and answer in any order
  Network,  // like Worker, but on the dispatcher's own network threads: calls that wait on a
            // silent network never hold the threads that file commands need
  Direct,   // computed on the calling thread and answered when it has its value
};

struct CommandSpec {
  std::string name;
  std::vector<ArgumentSpec> arguments;
  CommandMode mode = CommandMode::Worker;
  CommandBody body;           // empty until the command's implementation is wired in
  CommandBinder binder = {};  // when set, used instead of `body` for this worker command
  CommandLane lane = {};      // when set, a worker command runs here instead of on the pool
};

// The table is filled before the window opens and only read afterwards, from any thread.
class CommandTable {
 public:
  // Every native command, family by family (project files, relay, identity, output files and
  // text measuring, backup copy, …), without bodies: the one list of them.
  static CommandTable native();

  explicit CommandTable(std::vector<CommandSpec> commands);

  // Wires a body in; throws std::invalid_argument for a name the table does not hold.
  void setBody(std::string_view name, CommandBody body);
  void setBinder(std::string_view name, CommandBinder binder);
  void setLane(std::string_view name, CommandLane lane);

  // Exact, case-sensitive lookup; nullptr for an unknown name.
  const CommandSpec* find(std::string_view name) const;

  const std::vector<CommandSpec>& commands() const { return commands_; }

  // Checks a call: on success returns the argument object the body receives, otherwise the
  // bridge's own error text (unknown name, not an object, missing or wrongly typed argument).
  struct Checked {
    const CommandSpec* command = nullptr;  // null when refused
    nlohmann::json arguments;              // normalised arguments when accepted
    std::string error;                     // the refusal text when refused
  };
  // The arguments are moved into the result: a batch of sheets is not copied on its way.
  Checked check(std::string_view name, nlohmann::json args) const;

 private:
  CommandSpec& named(std::string_view name);  // throws std::invalid_argument when absent

  std::vector<CommandSpec> commands_;
};

// Called exactly once per call; for worker commands it runs on a worker thread, so the platform
// layer hands it back to its own main thread.
using CommandReply = std::function<void(CommandOutcome)>;

// Threads of the dispatcher's network pool. Every network wait has a time limit, so a full pool
// only delays further requests, never the file commands.
inline constexpr std::size_t kNetworkThreads = 8;

// Runs bridge calls against a table: refused calls are answered at once and run nothing,
// worker commands go to the pool, network commands to the dispatcher's own network pool, direct
// commands run on the caller's thread.
class CommandDispatcher {
 public:
  CommandDispatcher(const CommandTable& table, WorkerPool& pool);
  ~CommandDispatcher();

  void invoke(std::string_view name, nlohmann::json args, CommandReply reply) const;

 private:
  const CommandTable& table_;
  WorkerPool& pool_;
  std::unique_ptr<WorkerPool> networkPool_;
};

// Error texts of the bridge itself, shared with tests that check them exactly.
std::string unknownCommandError(std::string_view name);
std::string argumentsNotObjectError(std::string_view command);
std::string missingArgumentError(std::string_view command, std::string_view argument);
std::string wrongArgumentTypeError(std::string_view command, const ArgumentSpec& argument);
std::string notAvailableError(std::string_view command);

}  // namespace velumo
