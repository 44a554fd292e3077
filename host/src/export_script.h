// The export command's program runs here: the designer's own export code, evaluated in the host's
// JavaScriptCore (no web view, no window system), given the host's files, text measuring and output
// commands through one object, `velumoCli`, and driven by a GLib main loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"

namespace velumo {

class WorkerPool;

namespace output {
class TextMeasurer;
}

// Text-to-text conversions the program's `TextDecoder` asks for: `encoding` is "utf-8",
// "utf-16le", "utf-16be" or "windows-1252"; a leading byte-order mark of the encoding is dropped.
// Malformed input becomes U+FFFD, or, when `fatal`, nothing (std::nullopt).
std::optional<std::string> decodeToUtf8(std::string_view bytes, std::string_view encoding,
                                        bool fatal);

class ExportScript {
 public:
  struct Services {
    const CommandTable* table = nullptr;  // the commands `velumoCli.invoke` may call
    WorkerPool* pool = nullptr;           // runs the commands of the Worker lane
    std::shared_ptr<output::TextMeasurer> measurer;
    std::string job;        // the job as JSON text, handed over once
    std::string qrProgram;  // the program's QR encoder, run on a thread of its own
    // The program reads data files: its script engine then collects garbage more often (below).
    bool readsDataFiles = false;
    // Called on the main thread when the program is left with nothing to wait for and never
    // said it was done: a fault of the program, which then cannot end by itself.
    std::function<void()> stalled;
  };

  explicit ExportScript(Services services);
  ~ExportScript();
  ExportScript(const ExportScript&) = delete;
  ExportScript& operator=(const ExportScript&) = delete;

  // Evaluates the program on this thread (the one that runs the default main context). Throws
  // std::runtime_error with the script engine's report when it fails to evaluate.
  void start(const std::string& program, const std::string& sourceName);

  struct State;  // what the program's calls reach, on the main thread

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velumo
