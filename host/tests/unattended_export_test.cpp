// Tests of the host's side of an unattended export: files read before the run, reports and
// progress.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "unattended_export.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks how an export request becomes either a JSON job or an ExportOutcome that refuses it, and
// how the command table of an unattended run reports, counts and cancels. The fixture gives each
// PreparedJob test a folder on disk with a small project and a one-row CSV; a test takes
// request(), changes the fields it cares about and hands it to prepareExportJob. The remaining
// tests need no folder: they call the status and text functions directly, or wrap a CommandTable
// of stub bodies and call those bodies through find().
class PreparedJob : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes running at the same time apart. Tests within
  // one process reuse the same path, which works because TearDown removes it after each of them.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("velumo-cli-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    write("p.vlmox", R"({"v":2,"name":"Rifa","labels":[]})");
    write("d.csv", "num\n1\n");
  }
  // Deleting entries needs write and search permission on the folder that holds them, so the
  // owner's rights are put back before remove_all.
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // Binary mode puts the bytes down exactly as given. The stream is a temporary that closes at the
  // end of the statement, so the file is complete before the code under test reads it.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // Names an existing project and a target that is not there yet; data, each and the range keep
  // their defaults for the test to fill in.
  ExportRequest request() const {
    ExportRequest r;
    r.project = path("p.vlmox");
    r.out = path("out.pdf");
    return r;
  }

  fs::path folder_;
};

TEST_F(PreparedJob, CarriesTheProjectTheDataAndAnAbsoluteTarget) {
  auto r = request();
  r.data.push_back({"Número", path("d.csv"), "num"});
  r.from = 2;
  const auto prepared = prepareExportJob(r);
  ASSERT_TRUE(std::holds_alternative<json>(prepared));
  const json& job = std::get<json>(prepared);
  // The project travels as its text, not as a parsed object, so it is compared with the very
  // string SetUp wrote.
  EXPECT_EQ(job["project"], R"({"v":2,"name":"Rifa","labels":[]})");
  EXPECT_EQ(job["target"], path("out.pdf"));
  EXPECT_EQ(job["format"], "vector-pdf");
  EXPECT_EQ(job["from"], 2);
  // An unset bound has to be present as null: job is const, and operator[] on a const json object
  // requires the key to exist. The same holds for "each" below.
  EXPECT_TRUE(job["to"].is_null());
  EXPECT_EQ(job["data"][0]["label"], "Número");
  EXPECT_EQ(job["data"][0]["fileName"], "d.csv");
  EXPECT_EQ(job["data"][0]["column"], "num");
  EXPECT_EQ(job["data"][0]["path"], path("d.csv"));
  EXPECT_TRUE(job["each"].is_null());
}

TEST_F(PreparedJob, WithEachTheTargetIsAFolderThatMustExist) {
  auto r = request();
  r.each = EachSource{path("d.csv"), "num"};
  // The slash at the end is dropped in the job, which carries the bare folder path.
  r.out = folder_.string() + "/";
  const auto prepared = prepareExportJob(r);
  ASSERT_TRUE(std::holds_alternative<json>(prepared));
  const json& job = std::get<json>(prepared);
  EXPECT_EQ(job["target"], folder_.string());
  EXPECT_EQ(job["each"]["path"], path("d.csv"));
  EXPECT_EQ(job["each"]["column"], "num");

  // One target is an existing file, the other does not exist. r.each is still set from above, so
  // both are judged as folders and refused.
  for (const std::string& out : {path("d.csv"), path("nada")}) {
    r.out = out;
    const auto refused = prepareExportJob(r);
    ASSERT_TRUE(std::holds_alternative<ExportOutcome>(refused)) << out;
    EXPECT_EQ(std::get<ExportOutcome>(refused).status, ExportStatus::OutputUnwritable);
    // rfind with position 0 can only match at the start, so this is a prefix test; the system's
    // reason after the colon is left open.
    EXPECT_EQ(std::get<ExportOutcome>(refused).message.rfind(
                  "No se pudo escribir en la carpeta '" + out + "': ", 0),
              0u);
  }
}

TEST_F(PreparedJob, EachProblemFoundBeforeTheRunHasItsStatus) {
  // Each change is made to an otherwise good request, so the status and the message can only come
  // from that one problem.
  struct Case {
    std::function<void(ExportRequest&)> change;
    ExportStatus status;
    std::string messageStart;
  };
  // In Latin-1 the byte f3 is "ó", but in UTF-8 it opens a four-byte sequence that the "n" after
  // it cannot continue. The file can be read, so the expected status is ProjectMalformed and not
  // ProjectUnreadable.
  write("latin1.vlmox", "{\"name\":\"Impresi\xf3n\"}");
  const std::vector<Case> cases = {
      {[&](ExportRequest& r) { r.project = path("nada.vlmox"); }, ExportStatus::ProjectUnreadable,
       "No se pudo leer el proyecto '" + path("nada.vlmox") +
           "': el archivo o la carpeta no existe"},
      {[&](ExportRequest& r) { r.project = folder_.string(); }, ExportStatus::ProjectUnreadable,
       "No se pudo leer el proyecto '" + folder_.string() + "': es una carpeta, no un archivo"},
      {[&](ExportRequest& r) { r.project = path("latin1.vlmox"); }, ExportStatus::ProjectMalformed,
       "El proyecto '" + path("latin1.vlmox") + "' no es válido"},
      {[&](ExportRequest& r) {
         r.data.push_back({"A", path("nada.csv"), ""});
       },
       ExportStatus::DataUnreadable,
       "No se pudo leer el archivo de datos '" + path("nada.csv") +
           "': el archivo o la carpeta no existe"},
      {[&](ExportRequest& r) {
         // This file exists and is readable but is no spreadsheet: the status is the same as for a
         // missing file, and only the message tells the two apart.
         r.data.push_back({"A", path("p.vlmox"), ""});
       },
       ExportStatus::DataUnreadable,
       "No se pudo leer '" + path("p.vlmox") + "': Formato no soportado. Usá CSV, XLS o XLSX."},
      {[&](ExportRequest& r) { r.out = path("no/existe/o.pdf"); }, ExportStatus::OutputUnwritable,
       "No se pudo escribir '" + path("no/existe/o.pdf") + "': el archivo o la carpeta no existe"},
      {[&](ExportRequest& r) { r.out = folder_.string(); }, ExportStatus::OutputUnwritable,
       "No se pudo escribir '" + folder_.string() + "': es una carpeta"},
  };
  for (const auto& c : cases) {
    // A fresh request each round keeps one case's change from leaking into the next.
    auto r = request();
    c.change(r);
    const auto prepared = prepareExportJob(r);
    ASSERT_TRUE(std::holds_alternative<ExportOutcome>(prepared)) << c.messageStart;
    const auto& outcome = std::get<ExportOutcome>(prepared);
    EXPECT_EQ(outcome.status, c.status) << outcome.message;
    EXPECT_EQ(outcome.message.rfind(c.messageStart, 0), 0u) << outcome.message;
  }
}

TEST_F(PreparedJob, AFolderThatCannotBeWrittenIsRefusedBeforeTheRun) {
  // Permission bits do not hold root back, so the refusal expected here would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fs::create_directories(folder_ / "ro");
  // Read and search without write: the path can still be resolved, but no file can be created in
  // it.
  fs::permissions(folder_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  auto r = request();
  r.out = path("ro/o.pdf");
  const auto prepared = prepareExportJob(r);
  ASSERT_TRUE(std::holds_alternative<ExportOutcome>(prepared));
  EXPECT_EQ(std::get<ExportOutcome>(prepared).status, ExportStatus::OutputUnwritable);
}

TEST(UnattendedReports, EachKindHasItsOwnStatus) {
  EXPECT_EQ(statusOfReport("done"), ExportStatus::Done);
  EXPECT_EQ(statusOfReport("malformed"), ExportStatus::ProjectMalformed);
  EXPECT_EQ(statusOfReport("label"), ExportStatus::UnknownLabel);
  EXPECT_EQ(statusOfReport("data"), ExportStatus::DataUnreadable);
  EXPECT_EQ(statusOfReport("output"), ExportStatus::OutputUnwritable);
  EXPECT_EQ(statusOfReport("range"), ExportStatus::RangeOutsideRun);
  EXPECT_EQ(statusOfReport("failed"), ExportStatus::Failed);
  // An unknown kind counts as a failure, so an unexpected report can never pass for a finished
  // export.
  EXPECT_EQ(statusOfReport("anything else"), ExportStatus::Failed);
}

TEST(UnattendedProgress, SaysSheetsDoneAndTimeLeft) {
  // Without an estimate only the count is shown. With one, seconds round up (2.2 gives 3) and
  // split into minutes (125 is 2 × 60 + 5); once all sheets are done the time left is omitted,
  // even though an estimate of 0.0 is passed.
  EXPECT_EQ(progressText(0, 500, std::nullopt), "Hoja 0 de 500");
  EXPECT_EQ(progressText(120, 500, 2.2), "Hoja 120 de 500 · quedan 3 s");
  EXPECT_EQ(progressText(10, 10000, 125.0), "Hoja 10 de 10000 · quedan 2 min 5 s");
  EXPECT_EQ(progressText(500, 500, 0.0), "Hoja 500 de 500");
}

TEST(UnattendedCommands, AnInterruptedRunDropsTheFilesItStarted) {
  std::vector<std::string> cancelled;
  // The stub answers with the target as its job id, while the job argument is "{}" in both calls.
  // Finding "a" and "b" in cancelled therefore proves that the ids are taken from the answers.
  CommandTable full({{"output_start",
                      {{"target"}, {"job"}},
                      CommandLane::Worker,
                      [](const json& args) {
                        return CommandOutcome::success({{"job", args.at("target")}});
                      }},
                     {"output_cancel", {{"job"}}, CommandLane::Worker, [&](const json& args) {
                        cancelled.push_back(args.at("job"));
                        return CommandOutcome::success();
                      }}});
  auto outputs = std::make_shared<OpenOutputs>();
  const CommandTable table = unattendedCommandTable(full, std::make_shared<ProgressLine>(-1, false),
                                                    outputs, [](ExportOutcome) {});
  table.find("output_start")->body({{"target", "a"}, {"job", "{}"}});
  table.find("output_start")->body({{"target", "b"}, {"job", "{}"}});
  outputs->cancelAll(table);
  outputs->cancelAll(table);  // each file is dropped once
  EXPECT_EQ(cancelled, (std::vector<std::string>{"a", "b"}));
}

TEST(UnattendedCommands, OnlyTheEnginesAndTheRunsOwnNoRelayNoDialog) {
  // Empty bodies are enough for commands whose names alone are checked; output_add_sheets has a
  // real one because it is called below.
  CommandTable full(
      {{"project_open_dialog", {}, CommandLane::Worker, {}},
       {"api_request", {{"method"}}, CommandLane::Worker, {}},
       {"output_choose_target", {}, CommandLane::Worker, {}},
       {"output_start", {{"target"}, {"job"}}, CommandLane::Worker, {}},
       {"output_add_sheets", {{"job"}, {"sheets"}}, CommandLane::Worker, [](const json&) {
          return CommandOutcome::success({{"written", 7}});
        }}});
  auto progress = std::make_shared<ProgressLine>(-1, false);
  auto outputs = std::make_shared<OpenOutputs>();
  ExportOutcome reported;
  int reports = 0;
  const CommandTable table = unattendedCommandTable(full, progress, outputs, [&](ExportOutcome o) {
    reported = o;
    ++reports;
  });
  std::vector<std::string> names;
  // Order counts in this comparison: the kept commands stay in the order of the full table, and
  // the run's own two follow them.
  for (const auto& command : table.commands()) names.push_back(command.name);
  EXPECT_EQ(names, (std::vector<std::string>{"output_start", "output_add_sheets", "cli_sheets",
                                             "cli_done"}));
  // The engine's answer passes through the progress count unchanged.
  EXPECT_EQ(table.find("output_add_sheets")->body(json::object()).value["written"], 7);
  // The first report wins. The "done" sent after it neither calls the callback again nor replaces
  // the range status.
  table.find("cli_done")->body({{"status", "range"}, {"message", "El rango…"}});
  table.find("cli_done")->body({{"status", "done"}, {"message", ""}});
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(reported.status, ExportStatus::RangeOutsideRun);
  EXPECT_EQ(reported.message, "El rango…");
}

}  // namespace
}  // namespace velumo
