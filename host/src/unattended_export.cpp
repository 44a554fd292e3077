// An unattended export run as the host sees it: the files it reads before the designer starts,
// the commands the designer's export entry calls, the progress line and the exit status.
#include "unattended_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "file_io.h"
#include "os_errors.h"

namespace velumo {
namespace {

using nlohmann::json;

// Shared by the checks below, so that each refusal carries a status for the exit code and one line
// for standard error.
ExportOutcome failure(ExportStatus status, std::string message) {
  return {status, std::move(message)};
}

// The output is written beside its target and renamed over it at the end, so what must be
// writable is the target's folder; checked here so a long run does not fail at its end.
std::optional<ExportOutcome> outputProblem(const std::string& target) {
  // Gives each cause the same opening with the target's name, so the checks below add only their
  // reason.
  const auto problem = [&](const std::string& why) {
    return failure(ExportStatus::OutputUnwritable, "No se pudo escribir '" + target + "': " + why);
  };
  struct stat info {};
  // A failed stat is no problem at this point, since the target usually does not exist yet. An
  // existing folder is refused because a file cannot be renamed over it.
  if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return problem("es una carpeta");
  }
  // The caller passes an absolute path, so the parent is never empty, even when the user gave a
  // bare file name.
  const std::string folder = std::filesystem::path(target).parent_path().string();
  if (::stat(folder.c_str(), &info) != 0) return problem(osErrorDescription(errno));
  if (!S_ISDIR(info.st_mode)) return problem("'" + folder + "' no es una carpeta");
  // Creating and renaming entries in a folder needs both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return problem(osErrorDescription(errno));
  return std::nullopt;
}

// A data file is read by the program itself; here it is only checked that it can be, so that a
// missing or unreadable file fails before anything else starts.
std::optional<ExportOutcome> dataFileProblem(const std::string& path) {
  // The name is judged before the file is opened, so an unsupported format is reported as such
  // even if the file does not exist.
  if (!isDataFileName(path)) {
    return failure(ExportStatus::DataUnreadable,
                   "No se pudo leer '" + path + "': Formato no soportado. Usá CSV, XLS o XLSX.");
  }
  // Holds errno from the failing call, because the close below may change it before the text is
  // built.
  int error = 0;
  // Opening tests the real permission to read. A folder also opens read-only, which is why the
  // type is checked afterwards and reported as EISDIR.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
  } else {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
      error = errno;
    else if (S_ISDIR(info.st_mode))
      error = EISDIR;
    ::close(fd);
  }
  if (error == 0) return std::nullopt;
  return failure(ExportStatus::DataUnreadable, "No se pudo leer el archivo de datos '" + path +
                                                   "': " + osErrorDescription(error));
}

// With --each the target is a folder: it must be there and take new files.
std::optional<ExportOutcome> folderProblem(const std::string& folder) {
  // The three causes are tried in order: absent, not a folder, not writable. Only a folder that
  // passes them all leaves early, so `why` is set whenever the failure is built.
  struct stat info {};
  std::string why;
  if (::stat(folder.c_str(), &info) != 0) {
    why = osErrorDescription(errno);
  } else if (!S_ISDIR(info.st_mode)) {
    why = "no es una carpeta";
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    why = osErrorDescription(errno);
  } else {
    return std::nullopt;
  }
  return failure(ExportStatus::OutputUnwritable,
                 "No se pudo escribir en la carpeta '" + folder + "': " + why);
}

}  // namespace

// Checks run in a fixed order (project, data files, the `each` file, output) and the first failure
// is the one returned. The output is only inspected, so a refused run leaves nothing behind.
std::variant<json, ExportOutcome> prepareExportJob(const ExportRequest& request) {
  std::string description;
  const auto project = readTextFile(request.project, description);
  if (!project) {
    // Bytes that are not UTF-8 are read fine but are no project record.
    if (description == kInvalidUtf8Description) {
      return failure(ExportStatus::ProjectMalformed,
                     "El proyecto '" + request.project + "' no es válido: " + description);
    }
    return failure(ExportStatus::ProjectUnreadable,
                   "No se pudo leer el proyecto '" + request.project + "': " + description);
  }

  // Starts as an array so that a run without data sources sends [] and not null.
  json data = json::array();
  for (const auto& source : request.data) {
    if (auto problem = dataFileProblem(source.path)) return *problem;
    data.push_back({{"label", source.label},
                    {"path", source.path},
                    {"fileName", std::filesystem::path(source.path).filename().string()},
                    {"column", source.column}});
  }
  // Stays null without --each, which is how the job tells a single output from one per row source.
  json each = nullptr;
  if (request.each) {
    if (auto problem = dataFileProblem(request.each->path)) return *problem;
    each = {{"path", request.each->path},
            {"fileName", std::filesystem::path(request.each->path).filename().string()},
            {"column", request.each->column}};
  }

  std::error_code error;
  // Made absolute against the current directory and cleaned of "." and ".." without touching the
  // disk: "../a.pdf" asked from /home/u/w becomes /home/u/a.pdf.
  std::string target = std::filesystem::absolute(request.out, error).lexically_normal();
  if (error) {
    return failure(ExportStatus::OutputUnwritable,
                   "No se pudo escribir '" + request.out + "': " + error.message());
  }
  // Normalising keeps a final slash, so "/tmp/out/" is cut to "/tmp/out", while the root "/" stays
  // as it is. The target is then checked as a folder; without `each` it is checked as a file.
  if (request.each) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (auto problem = folderProblem(target)) return *problem;
  } else if (auto problem = outputProblem(target)) {
    return *problem;
  }

  // The project travels as its text, not parsed. An absent `from` or `to` is sent as null, so the
  // keys are present in each job.
  return json{{"project", *project},
              {"projectPath", request.project},
              {"target", target},
              {"format", request.format},
              {"dpi", request.dpi},
              {"from", request.from ? json(*request.from) : json(nullptr)},
              {"to", request.to ? json(*request.to) : json(nullptr)},
              {"includeBackground", request.includeBackground},
              {"data", std::move(data)},
              {"each", std::move(each)}};
}

// The keys are the words that `cli_done` receives as `status`. A word outside the table counts as
// Failed, so an unexpected report cannot pass for success.
ExportStatus statusOfReport(const std::string& kind) {
  static const std::map<std::string, ExportStatus> statuses = {
      {"done", ExportStatus::Done},
      {"malformed", ExportStatus::ProjectMalformed},
      {"label", ExportStatus::UnknownLabel},
      {"data", ExportStatus::DataUnreadable},
      {"output", ExportStatus::OutputUnwritable},
      {"range", ExportStatus::RangeOutsideRun},
  };
  const auto found = statuses.find(kind);
  return found == statuses.end() ? ExportStatus::Failed : found->second;
}

// The time is left out when there is no estimate yet and on the last sheet, where nothing remains.
std::string progressText(long long done, long long total, std::optional<double> secondsLeft) {
  std::string text = "Hoja " + std::to_string(done) + " de " + std::to_string(total);
  if (secondsLeft && done < total) {
    // Rounded up, so a part of a second still shows as one: 61.2 becomes 62 and reads "1 min 2 s".
    const long long s = std::llround(std::ceil(*secondsLeft));
    text += " · quedan ";
    text += s >= 60 ? std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s"
                    : std::to_string(s) + " s";
  }
  return text;
}

// The descriptor is only borrowed; the class does not close it.
ProgressLine::ProgressLine(int fd, bool enabled) : fd_(fd), enabled_(enabled) {}

// Until a positive total arrives, sheetsWritten paints nothing.
void ProgressLine::setTotal(long long total) {
  std::lock_guard lock(mutex_);
  total_ = total;
}

// `done` is the running count for the whole run, not the size of the latest batch.
void ProgressLine::sheetsWritten(long long done) {
  std::lock_guard lock(mutex_);
  if (!enabled_ || total_ <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  // The pace is measured from the first batch, so the designer's start does not count.
  if (!firstSheet_) {
    // The first report only sets the starting point and is painted without a time, as no pace can
    // be measured from it.
    firstSheet_ = now;
    firstDone_ = done;
  }
  // A terminal repainted more than ten times a second only slows the run.
  if (shown_ && done < total_ && now - lastShown_ < std::chrono::milliseconds(100)) return;
  std::optional<double> left;
  const double elapsed = std::chrono::duration<double>(now - *firstSheet_).count();
  // Both conditions guard the division and a meaningless pace. With 10 sheets at the first report
  // and 60 of 160 five seconds later, 50 sheets took 5 s, so the remaining 100 give 10 s.
  if (done > firstDone_ && elapsed > 0) {
    left = elapsed / static_cast<double>(done - firstDone_) * static_cast<double>(total_ - done);
  }
  lastShown_ = now;
  shown_ = true;
  // Returns to the start of the line and erases to its end, so a shorter text leaves no remains of
  // a longer one.
  write("\r\033[K" + progressText(done, total_, left));
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  // Nothing is sent if no line is on show, so a disabled line leaves the output untouched.
  // Resetting `shown_` also lets the next report paint without waiting out the 100 ms.
  if (shown_) write("\r\033[K");
  shown_ = false;
}

// Called with `mutex_` already held, so it must not lock it again. It loops because a write may
// accept only part of the text.
void ProgressLine::write(const std::string& text) {
  std::size_t used = 0;
  while (used < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a terminal that went away does not stop the export
    used += static_cast<std::size_t>(n);
  }
}

void OpenOutputs::started(std::string id) {
  std::lock_guard lock(mutex_);
  ids_.push_back(std::move(id));
}

// Takes the whole list in one step, so a second call finds nothing to cancel, and the commands run
// without the lock, leaving `started` free to be called meanwhile.
void OpenOutputs::cancelAll(const CommandTable& table) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    ids.swap(ids_);
  }
  const CommandSpec* cancel = table.find("output_cancel");
  if (cancel == nullptr) return;
  for (const auto& id : ids) {
    const json args = {{"job", id}};
    // A run already finished or dropped only answers that it does not exist.
    if (cancel->binder) {
      // The binder returns the work to do, which is run here at once on the calling thread.
      cancel->binder(args)();
    } else if (cancel->body) {
      cancel->body(args);
    }
  }
}

CommandTable unattendedCommandTable(const CommandTable& full,
                                    std::shared_ptr<ProgressLine> progress,
                                    std::shared_ptr<OpenOutputs> outputs,
                                    std::function<void(ExportOutcome)> finished) {
  std::vector<CommandSpec> commands;
  for (const auto& command : full.commands()) {
    // rfind with position 0 matches only at the start, so this is a prefix test.
    if (command.name.rfind("output_", 0) == 0 && command.name != "output_choose_target") {
      commands.push_back(command);
    }
  }
  for (auto& command : commands) {
    if (command.name == "output_start" && command.body) {
      // The original body is copied into the new one before being replaced. The wrapper passes its
      // answer on unchanged and notes the job only after a successful start.
      command.body = [body = command.body, outputs](json args) {
        CommandOutcome outcome = body(std::move(args));
        if (outcome.ok && outcome.value.is_object() && outcome.value.contains("job") &&
            outcome.value["job"].is_string()) {
          outputs->started(outcome.value["job"].get<std::string>());
        }
        return outcome;
      };
    } else if (command.name == "output_add_sheets" && command.body) {
      // The sheets the engine has written, in every file of the run, are the progress the
      // terminal shows.
      auto counts = std::make_shared<std::pair<std::mutex, std::map<std::string, long long>>>();
      // The counts sit behind a shared pointer because a mutex cannot be copied while a command
      // body can; all copies then add to the same totals.
      command.body = [body = command.body, progress, counts](json args) {
        // Read before the arguments are moved into the body.
        const std::string id = args.value("job", std::string());
        CommandOutcome outcome = body(std::move(args));
        if (outcome.ok && outcome.value.is_object() && outcome.value.contains("written") &&
            outcome.value["written"].is_number()) {
          long long done = 0;
          {
            std::lock_guard lock(counts->first);
            // Replaces the job's earlier count, since `written` is taken as cumulative. With one
            // file at 30 and another at 12 the line shows 42; when the first reaches 40 it shows
            // 52.
            counts->second[id] = outcome.value["written"].get<long long>();
            for (const auto& [job, written] : counts->second) done += written;
          }
          progress->sheetsWritten(done);
        }
        return outcome;
      };
    }
  }
  commands.push_back({"cli_sheets", {{"total"}}, CommandLane::Worker, [progress](const json& args) {
                        const std::string total = args.at("total");
                        try {
                          // stoll throws on text that is no number or does not fit; the catch
                          // turns that into an error answer.
                          progress->setTotal(std::stoll(total));
                        } catch (const std::exception&) {
                          return CommandOutcome::failure("total no válido: " + total);
                        }
                        return CommandOutcome::success();
                      }});
  // Shared by all copies of the command, so `finished` runs once for the table even if the report
  // is repeated; later reports are answered with success and dropped.
  auto once = std::make_shared<std::once_flag>();
  commands.push_back({"cli_done",
                      {{"status"}, {"message"}},
                      CommandLane::Worker,
                      [finished, once](const json& args) {
                        ExportOutcome outcome{statusOfReport(args.at("status")),
                                              args.at("message").get<std::string>()};
                        std::call_once(*once, [&] { finished(std::move(outcome)); });
                        return CommandOutcome::success();
                      }});
  return CommandTable(std::move(commands));
}

}  // namespace velumo
