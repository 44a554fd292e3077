// The print commands as the bridge reaches them, against a printing that answers as a script says:
// the job and corrections handed over, sheets refused once the user cancelled, and every failure
// told in words.
#include "print_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "worker_pool.h"

using json = nlohmann::json;
using velumo::CommandOutcome;
using velumo::platform::PrinterList;
using velumo::platform::Printing;
using velumo::platform::PrintRequest;
using velumo::platform::PrintStatus;
using State = PrintStatus::State;

namespace {

// A print whose state the test sets, as the user's answers in the system's dialog would.
class ScriptedPrint final : public Printing::Print {
 public:
  // The lock pairs with the one in status(), so the test thread can change the state while a
  // command reads it elsewhere. The three fields change together: a bare set(State::Printing) also
  // names the printer "Archivo" and clears an earlier error.
  void set(State state, std::string printer = "Archivo", std::string error = {}) {
    std::lock_guard lock(mutex_);
    status_.state = state;
    status_.printer = std::move(printer);
    status_.error = std::move(error);
  }
  // Counts notifications, not sheets: a batch of two followed by a batch of one leaves 2 here.
  void sheetsAdded() override { ++added; }
  PrintStatus status() override {
    std::lock_guard lock(mutex_);
    return status_;
  }
  // Returns at once with the current state instead of blocking, so a test has to set the final
  // state before it calls print_finish.
  PrintStatus waitUntilOver() override { return status(); }
  // Takes no lock itself, because set() locks the same mutex and a std::mutex can't be locked
  // twice by one thread.
  void cancel() override {
    ++cancels;
    set(State::Cancelled);
  }

  int added = 0;
  int cancels = 0;

 private:
  std::mutex mutex_;
  PrintStatus status_;
};

// Keeps the last run and request it was handed, so a test can look at what print_start built from
// its arguments.
class ScriptedPrinting final : public Printing {
 public:
  PrinterList listPrinters() override { return {{"Oficina", "Archivo"}, "Archivo"}; }
  std::shared_ptr<Print> start(std::shared_ptr<velumo::output::PrintRun> run,
                               PrintRequest request) override {
    // The parameters hide the members of the same names, hence this->. Sharing the run lets the
    // test read its counts while the command side goes on filling it.
    this->run = std::move(run);
    this->request = std::move(request);
    return print;
  }

  // Exists before any start, and the same print is returned from each one, so its state and
  // counters carry over within a test.
  std::shared_ptr<ScriptedPrint> print = std::make_shared<ScriptedPrint>();
  std::shared_ptr<velumo::output::PrintRun> run;
  PrintRequest request;
};

// The announced sheetCount is the limit for what follows: job(1) and then two sheets is refused.
json job(int sheets) {
  return json{{"format", "vector-pdf"},
              {"pageWidthPx", 794},
              {"pageHeightPx", 1123},
              {"sheetCount", sheets}};
}

// Numbering starts from 0 in each batch. Sending sheets(2) and then sheets(1) therefore carries
// the indexes 0, 1, 0, yet the run is expected to report 3 received.
json sheets(int count) {
  json batch = json::array();
  for (int i = 0; i < count; ++i) batch.push_back({{"sheet", i}, {"items", json::array()}});
  return batch;
}

class PrintCommandsTest : public ::testing::Test {
 protected:
  // The dispatcher has already been built from the table when this runs, so the tests depend on it
  // seeing commands wired afterwards.
  void SetUp() override { velumo::wirePrintCommands(table, printing); }

  // Turns the callback into a plain return value by waiting on a future. The shared pointer keeps
  // the callback copyable and the promise alive as long as the callback is. A command must answer
  // exactly once: a second set_value throws, and no answer leaves get() waiting.
  CommandOutcome call(const std::string& name, const json& args) {
    auto promise = std::make_shared<std::promise<CommandOutcome>>();
    auto answer = promise->get_future();
    dispatcher.invoke(name, args,
                      [promise](CommandOutcome o) { promise->set_value(std::move(o)); });
    return answer.get();
  }

  // Copies and corrections travel as text, so print_start does the parsing and its refusals can be
  // tested with bad strings.
  std::string start(int sheetCount, const std::string& copies = "1",
                    const std::string& corrections = "{}") {
    const CommandOutcome started = call("print_start", {{"job", job(sheetCount)},
                                                        {"copies", copies},
                                                        {"title", "Rifa"},
                                                        {"printer", "Oficina"},
                                                        {"corrections", corrections}});
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
    // string. A failed start gives an empty id.
    EXPECT_TRUE(started.ok) << started.error;
    return started.ok ? started.value.at("job").get<std::string>() : std::string();
  }

  std::shared_ptr<ScriptedPrinting> printing = std::make_shared<ScriptedPrinting>();
  velumo::CommandTable table = velumo::CommandTable::native();
  velumo::WorkerPool pool{4};
  // Declared after the table and the pool because it is built from both, and so destroyed before
  // them.
  velumo::CommandDispatcher dispatcher{table, pool};
};

TEST_F(PrintCommandsTest, ARunTakesItsSheetsWhileTheDialogIsOpenAndEndsPrintedWithItsCorrection) {
  const CommandOutcome printers = call("print_printers", json::object());
  ASSERT_TRUE(printers.ok) << printers.error;
  EXPECT_EQ(printers.value, (json{{"printers", {"Oficina", "Archivo"}}, {"proposed", "Archivo"}}));

  // The correction is for "Archivo" although the job asks for "Oficina". The whole table goes
  // along, since the user may choose another printer in the dialog, as happens below.
  const std::string id = start(3, "2", R"({"Archivo": {"offsetXMm": 1.2, "offsetYMm": -0.8}})");
  EXPECT_EQ(printing->request.title, "Rifa");
  EXPECT_EQ(printing->request.printer, "Oficina");
  EXPECT_EQ(printing->request.corrections.at("Archivo").offsetXMm, 1.2);
  // Copies count as pages: 3 sheets × 2 copies = 6.
  EXPECT_EQ(printing->run->pageCount(), 6);

  CommandOutcome added = call("print_add_sheets", {{"job", id}, {"sheets", sheets(2)}});
  ASSERT_TRUE(added.ok) << added.error;
  // No state has been set yet, so this is what a fresh PrintStatus reports: the dialog open and no
  // printer chosen.
  EXPECT_EQ(added.value, (json{{"received", 2}, {"state", "dialog"}, {"printer", ""}}));
  printing->print->set(State::Printing);
  added = call("print_add_sheets", {{"job", id}, {"sheets", sheets(1)}});
  EXPECT_EQ(added.value, (json{{"received", 3}, {"state", "printing"}, {"printer", "Archivo"}}));
  EXPECT_EQ(printing->print->added, 2);

  // Has to come before print_finish, which takes whatever state the print has at that moment.
  printing->print->set(State::Printed);
  const CommandOutcome done = call("print_finish", {{"job", id}});
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(done.value.at("printer"), "Archivo");
  EXPECT_EQ(done.value.at("pages"), 6);
  // Over: the id is gone.
  EXPECT_EQ(call("print_finish", {{"job", id}}).error,
            "La impresión '" + id + "' no existe o ya terminó");
}

TEST_F(PrintCommandsTest, AfterTheUserCancelsTheDialogNoSheetIsTakenAndTheRunEndsWithNothing) {
  const std::string id = start(2);
  printing->print->set(State::Cancelled);
  const CommandOutcome added = call("print_add_sheets", {{"job", id}, {"sheets", sheets(2)}});
  ASSERT_TRUE(added.ok) << added.error;
  // Turning sheets away is still an ok answer. The caller learns of the cancellation from "state",
  // not from an error.
  EXPECT_EQ(added.value.at("state"), "cancelled");
  EXPECT_EQ(added.value.at("received"), 0);
  EXPECT_EQ(printing->run->received(), 0);
  const CommandOutcome done = call("print_finish", {{"job", id}});
  ASSERT_TRUE(done.ok) << done.error;
  // A null value sets a cancelled run apart from a printed one, which gives printer and pages, and
  // from a failed one, which gives an error.
  EXPECT_TRUE(done.value.is_null());
}

TEST_F(PrintCommandsTest, CancelStopsThePrintAtOnceAndForgetsTheRun) {
  const std::string id = start(2);
  const CommandOutcome cancelled = call("print_cancel", {{"job", id}});
  ASSERT_TRUE(cancelled.ok) << cancelled.error;
  EXPECT_EQ(printing->print->cancels, 1);
  EXPECT_FALSE(call("print_add_sheets", {{"job", id}, {"sheets", sheets(1)}}).ok);
  // A run already over is nothing to stop.
  EXPECT_TRUE(call("print_cancel", {{"job", "print-0-0"}}).ok);
}

TEST_F(PrintCommandsTest, FailuresAreToldInWords) {
  struct Case {
    json args;
    std::string error;
  };
  // In each row one argument is wrong and the others would pass, so the message points to that
  // argument's check. "dos" fails as a number, while "0" is a number outside the range.
  const std::vector<Case> refused = {
      {{{"job", job(1)}, {"copies", "dos"}, {"title", ""}, {"printer", ""}, {"corrections", "{}"}},
       "Las copias por hoja deben ser un número entero: 'dos'"},
      {{{"job", job(1)}, {"copies", "0"}, {"title", ""}, {"printer", ""}, {"corrections", "{}"}},
       "Las copias por hoja deben estar entre 1 y 1000"},
      {{{"job", job(1).dump()},
        {"copies", "1"},
        {"title", ""},
        {"printer", ""},
        {"corrections", "{}"}},
       "El argumento 'job' de print_start debe ser un objeto"},
      {{{"job", job(1)},
        {"copies", "1"},
        {"title", ""},
        {"printer", ""},
        {"corrections", R"({"Oficina": {"scaleXPercent": 120}})"}},
       "La corrección de la impresora 'Oficina' no es válida: \"scaleXPercent\" debe estar entre "
       "95 y 105"},
  };
  for (const auto& c : refused) {
    const CommandOutcome outcome = call("print_start", c.args);
    EXPECT_FALSE(outcome.ok) << c.args;
    EXPECT_EQ(outcome.error, c.error);
  }
  EXPECT_EQ(call("print_add_sheets", {{"job", "nope"}, {"sheets", sheets(1)}}).error,
            "La impresión 'nope' no existe o ya terminó");

  const std::string id = start(1);
  // The refused batch doesn't end the run: print_finish below still finds the same id and passes
  // on the print's own error text unchanged.
  EXPECT_EQ(call("print_add_sheets", {{"job", id}, {"sheets", sheets(2)}}).error,
            "Se enviaron más hojas que las 1 anunciadas");
  printing->print->set(State::Failed, "Archivo", "No se pudo imprimir: el disco está lleno");
  EXPECT_EQ(call("print_finish", {{"job", id}}).error, "No se pudo imprimir: el disco está lleno");
}

// Stands outside the fixture, whose SetUp wires a working printing. Here the commands are wired
// with none.
TEST(PrintCommandsWithoutPrinting, SayTheyAreNotAvailable) {
  velumo::CommandTable table = velumo::CommandTable::native();
  velumo::wirePrintCommands(table, nullptr);
  const auto* command = table.find("print_start");
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->body);
  // Empty arguments are enough, because the missing printing is reported ahead of any missing
  // argument.
  const CommandOutcome outcome = command->body(json::object());
  EXPECT_EQ(outcome.error, velumo::notAvailableError("print_start"));
}

}  // namespace
