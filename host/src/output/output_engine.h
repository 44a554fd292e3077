// Output runs: a file started from a job description, sheets added in batches, finished or
// cancelled. Free of any window system; every failure is a Spanish OutputError.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "output/job_spec.h"

namespace velumo::output {

class OutputJob;

struct FinishedOutput {
  std::string path;
  std::uint64_t bytes = 0;
};

// "La salida '<id>' no existe o ya terminó"
std::string unknownJobError(const std::string& id);

class OutputEngine {
 public:
  // `paintThreads`: raster sheets of a batch painted and encoded at once (the machine's cores).
  explicit OutputEngine(unsigned paintThreads = 0);
  ~OutputEngine();

  // Creates the file beside `target` under a temporary name; returns the run's id.
  std::string start(const std::string& target, const nlohmann::json& job);
  // Paints and writes a batch (a JSON array of sheet layouts) in order; returns the sheets written
  // so far. A failure ends the run and drops its file.
  std::int64_t addSheets(const std::string& id, nlohmann::json sheets);
  // Completes the file and gives it the target's name.
  FinishedOutput finish(const std::string& id);
  // The sheets written so far, also while a batch is being painted; from any thread.
  std::int64_t progress(const std::string& id);
  // Drops the run and its file; a batch being painted stops at its next sheet.
  void cancel(const std::string& id);
  // Marks the run cancelled at once, from any thread, without waiting for a batch under way.
  void requestCancel(const std::string& id);

 private:
  std::shared_ptr<OutputJob> find(const std::string& id);
  std::shared_ptr<OutputJob> take(const std::string& id);

  unsigned paintThreads_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<OutputJob>> jobs_;
  std::uint64_t nextId_ = 1;
};

}  // namespace velumo::output
