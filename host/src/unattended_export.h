// An unattended export run as the host sees it: the files it reads before the designer starts,
// the commands the designer's export entry calls, the progress line and the exit status.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands.h"
#include "export_command_line.h"

namespace velumo {

struct ExportOutcome {
  ExportStatus status = ExportStatus::Done;
  std::string message;  // one Spanish line for standard error; empty on success
};

// Reads the project, checks that the data files can be read and that the output's folder can be
// written, before the program starts: these failures are reported at once. On success returns
// the job the program receives (`velumoCli.job()`); it reads the data files itself.
std::variant<nlohmann::json, ExportOutcome> prepareExportJob(const ExportRequest& request);

// The exit status for what the program reports (`cli_done`'s `status`).
ExportStatus statusOfReport(const std::string& kind);

// "Hoja 120 de 500 · quedan 3 s"; before the first sheet only the count.
std::string progressText(long long done, long long total, std::optional<double> secondsLeft);

// Sheets done and time left, rewritten in place on a terminal; silent when `enabled` is false.
class ProgressLine {
 public:
  ProgressLine(int fd, bool enabled);
  void setTotal(long long total);
  void sheetsWritten(long long done);  // any thread
  void clear();                        // ends the line before a message or the exit

 private:
  void write(const std::string& text);

  std::mutex mutex_;
  int fd_;
  bool enabled_;
  long long total_ = 0;
  std::optional<std::chrono::steady_clock::time_point> firstSheet_;
  long long firstDone_ = 0;
  std::chrono::steady_clock::time_point lastShown_{};
  bool shown_ = false;
};

// The output files a run has started, so that an interrupted run can drop them (the engine's file
// has no name on most file systems until it is finished, but on some it does).
class OpenOutputs {
 public:
  void started(std::string id);
  void cancelAll(const CommandTable& table);  // through the table's output_cancel

 private:
  std::mutex mutex_;
  std::vector<std::string> ids_;
};

// The commands of an export run: the output engine's (without the save dialog, which needs a
// window) and the run's own. Nothing in it reaches the account service or a file dialog.
// `finished` is called once, on a worker thread, with the designer's report.
CommandTable unattendedCommandTable(const CommandTable& full,
                                    std::shared_ptr<ProgressLine> progress,
                                    std::shared_ptr<OpenOutputs> outputs,
                                    std::function<void(ExportOutcome)> finished);

}  // namespace velumo
