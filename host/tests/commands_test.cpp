// Tests of the native command table: names, argument checks and how calls are dispatched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "commands.h"
#include "worker_pool.h"

namespace velumo {
namespace {

using nlohmann::json;

// Checks the native command table and the dispatcher that runs its commands. The table holds
// names, argument rules and lanes, and setBody attaches the function that does the work. invoke
// checks a call first, then runs the body on the caller or on a thread of its lane, and hands the
// outcome to a reply callback. The dispatcher tests attach small bodies before they build the pool
// and the dispatcher, then collect each answer in a ReplyBox, which has to live until its reply
// arrives. Bodies that block on purpose show which commands can hold up which others.
TEST(CommandTable, HoldsTheSixCommandsTheOutputBackupAndPrintCommands) {
  const CommandTable table = CommandTable::native();
  std::vector<std::string> names;
  for (const auto& command : table.commands()) names.push_back(command.name);
  // Comparing vectors makes the order and the count of the 27 names part of the test, so a new
  // command has to be added here at its place in the table.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "project_open_dialog", "project_save_dialog",  "project_open_file",
                       "project_save_file",   "project_read_part",    "project_write_start",
                       "project_write_part",  "project_write_finish", "project_write_cancel",
                       "api_request",         "get_hardware_id",      "output_choose_target",
                       "output_start",        "output_add_sheets",    "output_finish",
                       "output_cancel",       "output_progress",      "backup_write",
                       "backup_write_start",  "backup_read",          "backup_remove",
                       "measure_texts",       "print_printers",       "print_start",
                       "print_add_sheets",    "print_finish",         "print_cancel"}));
  // The lane decides where a body runs. output_progress is Direct while output_add_sheets is in
  // OutputRuns, so progress can be asked for without queueing behind a batch of sheets.
  EXPECT_EQ(table.find("output_progress")->lane, CommandLane::Direct);
  EXPECT_EQ(table.find("output_add_sheets")->lane, CommandLane::OutputRuns);
  EXPECT_EQ(table.find("measure_texts")->lane, CommandLane::Direct);
  EXPECT_EQ(table.find("get_hardware_id")->lane, CommandLane::Direct);
  EXPECT_EQ(table.find("api_request")->lane, CommandLane::Network);
  EXPECT_EQ(table.find("project_save_dialog")->lane, CommandLane::Worker);
}

TEST(CommandTable, ChecksEveryCallBeforeAnythingRuns) {
  const CommandTable table = CommandTable::native();
  struct Case {
    const char* name;
    json args;
    std::string error;  // empty: accepted
  };
  // Null arguments count as an empty object: enough for project_open_dialog, but project_open_file
  // then lacks 'path'. Command and argument names match by letter case, so "Path" does not supply
  // "path". A required text given as null has the wrong type instead of being missing, while a
  // nullable one may be null or absent. An empty text is still a text, and JSON written inside a
  // text, such as "{}", does not pass for an object.
  const std::vector<Case> cases = {
      {"project_open_dialog", nullptr, ""},
      {"project_open_dialog", json::object(), ""},
      {"get_hardware_id", json::object(), ""},
      {"Project_Open_Dialog", json::object(), "Comando desconocido: Project_Open_Dialog"},
      {"GET_HARDWARE_ID", json::object(), "Comando desconocido: GET_HARDWARE_ID"},
      {"", json::object(), "Comando desconocido: "},
      {"delete_everything", json::object(), "Comando desconocido: delete_everything"},
      {"project_open_file", json::array({"/a.vlmox"}),
       "Los argumentos de project_open_file deben ser un objeto"},
      {"project_open_file", "/a.vlmox", "Los argumentos de project_open_file deben ser un objeto"},
      {"project_open_file", nullptr, "Falta el argumento 'path' de project_open_file"},
      {"project_open_file",
       {{"Path", "/a.vlmox"}},
       "Falta el argumento 'path' de project_open_file"},
      {"project_open_file",
       {{"path", 12}},
       "El argumento 'path' de project_open_file debe ser un texto"},
      {"project_open_file",
       {{"path", nullptr}},
       "El argumento 'path' de project_open_file debe ser un texto"},
      {"project_save_file",
       {{"path", "/a.vlmox"}},
       "Falta el argumento 'content' de project_save_file"},
      {"project_save_file",
       {{"path", "/a.vlmox"}, {"content", json::object()}},
       "El argumento 'content' de project_save_file debe ser un texto"},
      {"project_save_dialog", {{"defaultName", "Etiquetas"}, {"content", ""}}, ""},
      {"project_save_dialog",
       {{"content", "{}"}},
       "Falta el argumento 'defaultName' de project_save_dialog"},
      {"api_request", {{"method", "GET"}, {"path", "/api/auth/me"}}, ""},
      {"api_request",
       {{"method", "GET"}, {"path", "/x"}, {"body", nullptr}, {"token", nullptr}},
       ""},
      {"api_request", {{"path", "/x"}}, "Falta el argumento 'method' de api_request"},
      {"api_request",
       {{"method", "GET"}, {"path", "/x"}, {"token", 5}},
       "El argumento 'token' de api_request debe ser un texto o null"},
      {"api_request",
       {{"method", "GET"}, {"path", "/x"}, {"body", {{"a", 1}}}},
       "El argumento 'body' de api_request debe ser un texto o null"},
      {"output_choose_target", {{"defaultName", "Rifa.pdf"}, {"kind", "pdf"}}, ""},
      {"output_choose_target",
       {{"defaultName", "Rifa.pdf"}},
       "Falta el argumento 'kind' de output_choose_target"},
      {"output_start", {{"target", "/tmp/Rifa.pdf"}, {"job", {{"format", "pdf"}}}}, ""},
      {"output_start",
       {{"target", "/tmp/Rifa.pdf"}, {"job", "{}"}},
       "El argumento 'job' de output_start debe ser un objeto"},
      {"output_add_sheets", {{"job", "out-1"}, {"sheets", json::array()}}, ""},
      {"output_add_sheets",
       {{"job", "out-1"}, {"sheets", "[]"}},
       "El argumento 'sheets' de output_add_sheets debe ser una lista"},
      {"output_add_sheets",
       {{"job", "out-1"}, {"sheets", nullptr}},
       "El argumento 'sheets' de output_add_sheets debe ser una lista"},
      {"output_finish",
       {{"job", nullptr}},
       "El argumento 'job' de output_finish debe ser un texto"},
      {"output_cancel", json::object(), "Falta el argumento 'job' de output_cancel"},
      {"print_start",
       {{"job", json::object()}, {"copies", "1"}, {"title", "Rifa"}, {"printer", ""}},
       "Falta el argumento 'corrections' de print_start"},
      {"print_start",
       {{"job", json::object()},
        {"copies", 2},
        {"title", "Rifa"},
        {"printer", ""},
        {"corrections", "{}"}},
       "El argumento 'copies' de print_start debe ser un texto"},
      {"print_add_sheets",
       {{"job", "print-1"}, {"sheets", "[]"}},
       "El argumento 'sheets' de print_add_sheets debe ser una lista"},
      {"print_add_sheets", {{"job", "print-1"}, {"sheets", json::array()}}, ""},
  };
  for (const auto& c : cases) {
    // check runs no body. It answers with a command pointer, or with null and the error text.
    const auto checked = table.check(c.name, c.args);
    if (c.error.empty()) {
      EXPECT_NE(checked.command, nullptr) << c.name << " " << c.args << ": " << checked.error;
    } else {
      EXPECT_EQ(checked.command, nullptr) << c.name << " " << c.args;
      EXPECT_EQ(checked.error, c.error) << c.name << " " << c.args;
    }
  }
}

TEST(CommandTable, GivesTheBodyOnlyDeclaredArgumentsWithMissingNullablesAsNull) {
  const CommandTable table = CommandTable::native();
  // "extra" is dropped because api_request does not declare it, and "method" keeps its lower case.
  // "body" and "token" are filled in as null, so a body can read each declared argument without
  // testing whether it is there.
  const auto checked =
      table.check("api_request", {{"method", "get"}, {"path", "/api/projects"}, {"extra", 1}});
  ASSERT_NE(checked.command, nullptr);
  EXPECT_EQ(
      checked.arguments,
      (json{{"method", "get"}, {"path", "/api/projects"}, {"body", nullptr}, {"token", nullptr}}));
}

TEST(CommandTable, RefusesToWireAnUnknownName) {
  CommandTable table = CommandTable::native();
  // A misspelled name throws while the table is being wired, instead of leaving the real command
  // without a body until somebody calls it.
  EXPECT_THROW(table.setBody("Api_Request", [](const json&) { return CommandOutcome::success(); }),
               std::invalid_argument);
}

// Collects the one reply of a call, whichever thread it arrives on.
struct ReplyBox {
  // Members are initialised in declaration order, and the future is taken from the promise, so the
  // promise has to come first.
  std::promise<CommandOutcome> promise;
  std::future<CommandOutcome> future = promise.get_future();
  CommandReply reply() {
    // The callback keeps a pointer to this box, so the box must neither move nor end before the
    // reply. A second reply would make set_value throw, since a promise takes one value.
    return [this](CommandOutcome outcome) { promise.set_value(std::move(outcome)); };
  }
  // Call this once for each box, because get() leaves the future without a result to wait on. The
  // ten-second limit turns a lost reply into a failed test instead of a hang.
  CommandOutcome wait() {
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "no reply";
      return CommandOutcome::failure("no reply");
    }
    return future.get();
  }
};

TEST(CommandDispatcher, ARefusedCallRunsNothing) {
  CommandTable table = CommandTable::native();
  // Atomic because the body runs on a pool thread while the count belongs to the test's thread.
  std::atomic<int> runs = 0;
  table.setBody("project_open_file", [&](const json&) {
    ++runs;
    return CommandOutcome::success("text");
  });
  WorkerPool pool(2);
  const CommandDispatcher dispatcher(table, pool);
  // One call for each kind of refusal: a name in the wrong letter case, a missing argument and an
  // argument of the wrong type. Each still gets a reply with an error text.
  for (const auto& [name, args] :
       std::vector<std::pair<std::string, json>>{{"PROJECT_OPEN_FILE", {{"path", "/a"}}},
                                                 {"project_open_file", json::object()},
                                                 {"project_open_file", {{"path", false}}}}) {
    ReplyBox box;
    dispatcher.invoke(name, args, box.reply());
    const auto outcome = box.wait();
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.empty());
  }
  // An accepted call shows that the body is really attached. With it the count reaches one, so
  // none of the three refused calls can have run the body.
  ReplyBox accepted;
  dispatcher.invoke("project_open_file", {{"path", "/a"}}, accepted.reply());
  EXPECT_EQ(accepted.wait().value, "text");
  EXPECT_EQ(runs, 1);
}

TEST(CommandDispatcher, ACommandWithoutABodySaysItIsNotAvailableYet) {
  const CommandTable table = CommandTable::native();
  WorkerPool pool(1);
  const CommandDispatcher dispatcher(table, pool);
  ReplyBox box;
  // The name and arguments pass the check, so the error comes from the missing body and not from a
  // refused call.
  dispatcher.invoke("project_open_dialog", json::object(), box.reply());
  const auto outcome = box.wait();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "El comando project_open_dialog todavía no está disponible");
}

TEST(CommandDispatcher, WorkerCommandsLeaveTheCallerAndDirectOnesStayOnIt) {
  CommandTable table = CommandTable::native();
  // Plain variables are enough: each body writes its id before the reply is sent, and the test
  // reads it after taking that reply from the future, which orders the two accesses.
  std::thread::id openFileThread, hardwareThread;
  table.setBody("project_open_file", [&](const json&) {
    openFileThread = std::this_thread::get_id();
    return CommandOutcome::success();
  });
  table.setBody("get_hardware_id", [&](const json&) {
    hardwareThread = std::this_thread::get_id();
    return CommandOutcome::success("0123456789abcdef0123456789abcdef");
  });
  WorkerPool pool(2);
  const CommandDispatcher dispatcher(table, pool);
  ReplyBox worker, direct;
  // The worker call goes first, so the direct one has to answer without regard to work already
  // handed to the pool.
  dispatcher.invoke("project_open_file", {{"path", "/a"}}, worker.reply());
  dispatcher.invoke("get_hardware_id", nullptr, direct.reply());
  // The direct reply has already arrived when invoke returns.
  ASSERT_EQ(direct.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(direct.wait().value, "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(worker.wait().ok);
  EXPECT_EQ(hardwareThread, std::this_thread::get_id());
  EXPECT_NE(openFileThread, std::this_thread::get_id());
}

TEST(CommandDispatcher, TwoRelayCallsInARowOverlap) {
  CommandTable table = CommandTable::native();
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex, since both calls change it from different threads.
  int started = 0;
  // Each call waits until both have started: only overlapping calls can both finish.
  table.setBody("api_request", [&](const json& args) {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    // Waiting releases the mutex, which lets the second call in to raise the count to 2. If the
    // calls ran one after the other, the first would see only 1 for ten seconds and answer with
    // the failure.
    const bool both =
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; });
    return both ? CommandOutcome::success(json{{"status", 200}, {"body", args["path"]}})
                : CommandOutcome::failure("calls did not overlap");
  });
  // api_request belongs to the Network lane, so these four workers are not what lets the two calls
  // overlap.
  WorkerPool pool(4);
  const CommandDispatcher dispatcher(table, pool);
  ReplyBox first, second;
  dispatcher.invoke("api_request", {{"method", "GET"}, {"path", "/a"}}, first.reply());
  dispatcher.invoke("api_request", {{"method", "GET"}, {"path", "/b"}}, second.reply());
  const auto a = first.wait();
  const auto b = second.wait();
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(b.ok) << b.error;
  // Each body echoes its path, which shows that overlapping calls keep their own arguments and
  // replies.
  EXPECT_EQ(a.value["body"], "/a");
  EXPECT_EQ(b.value["body"], "/b");
}

TEST(CommandDispatcher, RelayCallsThatNeverEndLeaveTheFileCommandsTheirThreads) {
  CommandTable table = CommandTable::native();
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  table.setBody("api_request", [&](const json&) {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so a call that starts only after the release goes
    // straight through.
    released.wait(lock, [&] { return release; });
    return CommandOutcome::success(json{{"status", 200}, {"body", ""}});
  });
  table.setBody("project_save_file", [](const json&) { return CommandOutcome::success(); });
  WorkerPool pool(2);
  const CommandDispatcher dispatcher(table, pool);
  // More waiting relay calls than there are threads of either kind.
  std::vector<std::unique_ptr<ReplyBox>> relayed;
  // The first kNetworkThreads calls can occupy every network thread, and the two extra ones stay
  // queued behind them.
  for (std::size_t i = 0; i < kNetworkThreads + 2; ++i) {
    // Boxes live on the heap because their callbacks point at them. When the vector grows it moves
    // the pointers and leaves the boxes in place.
    relayed.push_back(std::make_unique<ReplyBox>());
    dispatcher.invoke("api_request", {{"method", "GET"}, {"path", "/a"}}, relayed.back()->reply());
  }
  ReplyBox save;
  dispatcher.invoke("project_save_file", {{"path", "/a"}, {"content", ""}}, save.reply());
  // This wait ends before release is set, so the save cannot have profited from a relay call
  // finishing.
  EXPECT_TRUE(save.wait().ok);
  {
    // Setting the flag under the mutex keeps a body from missing the wake-up between testing the
    // flag and going to sleep. The block ends the lock before the notification, so woken threads
    // can take it at once.
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  for (auto& r : relayed) EXPECT_TRUE(r->wait().ok);
}

TEST(CommandDispatcher, ACommandWithALaneAnswersWhileThePoolIsBusy) {
  CommandTable table = CommandTable::native();
  std::promise<void> release;
  // A shared future can be copied into the lambda, and one set_value lets every waiting copy go
  // on.
  auto released = release.get_future().share();
  table.setBody("api_request", [released](const json&) {
    released.wait();
    return CommandOutcome::success();
  });
  table.setBody("output_finish", [](const json&) { return CommandOutcome::success("hecho"); });
  WorkerPool pool(1);
  const CommandDispatcher dispatcher(table, pool);
  ReplyBox relay, finish;
  dispatcher.invoke("api_request", {{"method", "GET"}, {"path", "/lento"}}, relay.reply());
  dispatcher.invoke("output_finish", {{"job", "out-1"}}, finish.reply());
  // The relay call is still held at this point, so a ready reply proves that output_finish did not
  // queue behind it.
  ASSERT_EQ(finish.future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(finish.wait().value, "hecho");
  release.set_value();
  EXPECT_TRUE(relay.wait().ok);
}

// A call that waits (for the user, the printer or a long batch) holds up only its own lane.
TEST(CommandDispatcher, ACallThatWaitsHoldsUpOnlyItsOwnLane) {
  // The first command is invoked first and blocks; the second has to answer while the first is
  // still held.
  struct Case {
    const char* waiting;
    json waitingArgs;
    const char* answered;
    json answeredArgs;
  };
  const json job = {{"job", "j-1"}};
  const json sheets = {{"job", "j-1"}, {"sheets", json::array()}};
  // Commands with a common prefix need not share a lane: output_choose_target may block while
  // output_add_sheets goes on. The two sheet commands appear in both orders because either lane
  // could be the one that holds up the other.
  const std::vector<Case> cases = {
      // The user looks at the output save dialog while the run goes on.
      {"output_choose_target",
       {{"defaultName", "a"}, {"kind", "pdf"}},
       "output_add_sheets",
       sheets},
      // A print waits for the printer while the next run's sheets arrive.
      {"print_finish", job, "print_add_sheets", sheets},
      {"print_printers",
       json::object(),
       "print_start",
       {{"job", json::object()},
        {"copies", "1"},
        {"title", ""},
        {"printer", ""},
        {"corrections", "{}"}}},
      // An output batch and a print batch do not wait for each other.
      {"output_add_sheets", sheets, "print_add_sheets", sheets},
      {"print_add_sheets", sheets, "output_add_sheets", sheets},
      // A project dialog holds the only worker; the runs and the relay go on.
      {"project_open_dialog", json::object(), "output_finish", job},
      {"project_open_dialog", json::object(), "print_finish", job},
      {"project_open_dialog",
       json::object(),
       "output_choose_target",
       {{"defaultName", "a"}, {"kind", "pdf"}}},
      {"project_open_dialog", json::object(), "api_request", {{"method", "GET"}, {"path", "/a"}}},
  };
  for (const auto& c : cases) {
    // Each case gets its own table, pool and dispatcher, so a body or a blocked thread from one
    // row cannot affect the next.
    CommandTable table = CommandTable::native();
    std::promise<void> release;
    auto released = release.get_future().share();
    table.setBody(c.waiting, [released](const json&) {
      released.wait();
      return CommandOutcome::success();
    });
    table.setBody(c.answered, [](const json&) { return CommandOutcome::success("hecho"); });
    // With a single worker, a blocked project dialog leaves no spare pool thread that could hide a
    // command sharing its lane.
    WorkerPool pool(1);
    const CommandDispatcher dispatcher(table, pool);
    ReplyBox waiting, answered;
    dispatcher.invoke(c.waiting, c.waitingArgs, waiting.reply());
    dispatcher.invoke(c.answered, c.answeredArgs, answered.reply());
    // The answer must come before the release below. If it does not, wait gives up after ten
    // seconds with a failure outcome, and the test still goes on to release the blocked call.
    EXPECT_EQ(answered.wait().value, "hecho") << c.answered << " waited behind " << c.waiting;
    release.set_value();
    EXPECT_TRUE(waiting.wait().ok) << c.waiting;
  }
}

TEST(CommandDispatcher, ABodyThatThrowsStillAnswersWithItsText) {
  CommandTable table = CommandTable::native();
  // The return type is written out because a lambda that only throws would otherwise be deduced to
  // return void. The exception's what() text becomes the error of the reply.
  table.setBody("project_save_file",
                [](const json&) -> CommandOutcome { throw std::runtime_error("disco lleno"); });
  WorkerPool pool(1);
  const CommandDispatcher dispatcher(table, pool);
  ReplyBox box;
  dispatcher.invoke("project_save_file", {{"path", "/a"}, {"content", ""}}, box.reply());
  const auto outcome = box.wait();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "disco lleno");
}

TEST(WorkerPool, FinishesQueuedTasksBeforeItEnds) {
  // Declared outside the inner block so that it outlives the pool whose tasks count in it; atomic
  // because both workers may add at once.
  std::atomic<int> done = 0;
  {
    WorkerPool pool(2);
    // Two threads share 50 tasks, so some can still be queued when the block ends. The pool's
    // destructor has to run those and wait for them before the count is read.
    for (int i = 0; i < 50; ++i) pool.post([&] { ++done; });
  }
  EXPECT_EQ(done, 50);
}

}  // namespace
}  // namespace velumo
