// The native command table: the command names, their arguments, and how a bridge call runs.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace velumo {

class WorkerPool;

// A body receives the argument object after validation: every declared argument is present,
// texts are strings, lists are arrays, objects are objects, a nullable argument the page left out
// is null, and nothing else is in it.
// It is given the object itself, so a body may move a large argument out instead of copying it.
using CommandBody = std::function<CommandOutcome(nlohmann::json args)>;

// Called on the dispatching thread, in call order, before the call is queued on its lane; returns
// the work for that one call. Lets a command keep its place in line (writes to one file land in the
// order they were requested even when workers pick them up in another order).
using CommandBinder = std::function<std::function<CommandOutcome()>(const nlohmann::json& args)>;

// An argument of the native commands is a text, a list (a JSON array) where the page sends many
// records at once, or an object where it sends one record (an output run's job); some may also be
// null.
struct ArgumentSpec {
  std::string name;
  bool nullable = false;  // null allowed; a missing argument then counts as null
  bool list = false;      // a JSON array instead of a text
  bool object = false;    // a JSON object instead of a text
};

// Where a call runs. Every lane but Worker and Direct has threads of its own, so that its calls
// neither wait behind nor hold up the others.
enum class CommandLane {
  Worker,        // a task on the shared worker pool; calls may overlap and answer in any order
  Network,       // the network threads: calls that wait on a silent network never hold the
                 // threads that file commands need
  Direct,        // computed on the calling thread and answered when it has its value
  OutputRuns,    // one thread, in call order: a long batch never holds up a project file and
                 // never waits behind the relay
  OutputDialog,  // one thread: the output save dialog, which waits for the user
  PrintRuns,     // one thread: the sheets of a print run arrive in order
  PrintWaits,    // two threads: waiting for a run to end lasts as long as the printing, so it never
                 // holds up the next run's sheets; the printer list waits on the system there too
};

struct CommandSpec {
  std::string name;
  std::vector<ArgumentSpec> arguments;
  CommandLane lane = CommandLane::Worker;
  CommandBody body;           // empty until the command's implementation is wired in
  CommandBinder binder = {};  // when set, used instead of `body` for a command that is not Direct
};

// The table is filled before the window opens and only read afterwards, from any thread.
class CommandTable {
 public:
  // Every native command, family by family (project files, relay, identity, output files and
  // text measuring, backup copy, printing), with where each runs, without bodies: the one list of
  // them.
  static CommandTable native();

  explicit CommandTable(std::vector<CommandSpec> commands);

  // Wires a body in; throws std::invalid_argument for a name the table does not hold.
  void setBody(std::string_view name, CommandBody body);
  void setBinder(std::string_view name, CommandBinder binder);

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

// Called exactly once per call; for a command that is not Direct it runs on a thread of its lane,
// so the platform layer hands it back to its own main thread.
using CommandReply = std::function<void(CommandOutcome)>;

// Threads of the network lane. Every network wait has a time limit, so a full lane only delays
// further requests, never the file commands.
inline constexpr std::size_t kNetworkThreads = 8;

// The threads of the lanes: the Worker lane is the shared pool given, Direct runs on the caller's
// thread, and every other lane gets its own threads the first time a call goes to it. Ending waits
// for the tasks queued on the lanes' own threads.
class CommandLanes {
 public:
  explicit CommandLanes(WorkerPool& shared);
  ~CommandLanes();
  CommandLanes(const CommandLanes&) = delete;
  CommandLanes& operator=(const CommandLanes&) = delete;

  // Safe to call from any thread.
  void post(CommandLane lane, std::function<void()> task);

 private:
  WorkerPool& shared_;
  std::mutex mutex_;
  std::map<CommandLane, std::unique_ptr<WorkerPool>> own_;
};

// Runs bridge calls against a table: refused calls are answered at once and run nothing, the
// others run on their command's lane.
class CommandDispatcher {
 public:
  CommandDispatcher(const CommandTable& table, WorkerPool& pool);
  ~CommandDispatcher();

  void invoke(std::string_view name, nlohmann::json args, CommandReply reply) const;

 private:
  const CommandTable& table_;
  std::unique_ptr<CommandLanes> lanes_;
};

// Error texts of the bridge itself, shared with tests that check them exactly.
std::string unknownCommandError(std::string_view name);
std::string argumentsNotObjectError(std::string_view command);
std::string missingArgumentError(std::string_view command, std::string_view argument);
std::string wrongArgumentTypeError(std::string_view command, const ArgumentSpec& argument);
std::string notAvailableError(std::string_view command);

}  // namespace velumo
