// The command line of an unattended export: `velumo-desktop export PROJECT --out FILE …`.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velumo {

// Exit statuses of the export command, one per kind of failure, so that scripts can tell them
// apart. 101 (the program could not start) stays the program's own.
enum class ExportStatus : int {
  Done = 0,
  Failed = 1,  // the export itself failed for another reason
  BadArguments = 2,
  ProjectUnreadable = 3,
  ProjectMalformed = 4,
  UnknownLabel = 5,
  DataUnreadable = 6,
  OutputUnwritable = 7,
  RangeOutsideRun = 8,
  Interrupted = 130,  // stopped by a signal (Ctrl+C); nothing was written
  StartupFailure = 101,
};

// One --data LABEL=FILE[:COLUMN].
struct DataSource {
  std::string label;   // a label's name or id, as typed
  std::string path;    // the CSV or spreadsheet file
  std::string column;  // a column caption or 1-based number; empty: the first column
};

// --each FILE[:COLUMN]: one output per data row of FILE, named from COLUMN.
struct EachSource {
  std::string path;    // the CSV or spreadsheet file
  std::string column;  // a column caption or 1-based number; empty: the first column
};

struct ExportRequest {
  std::string project;                // the .vlmox file
  std::string out;                    // the file to write
  std::string format = "vector-pdf";  // one of output-rules.json's formats
  int dpi = 300;                      // 300, 400 or 600
  std::optional<long long> from;      // first sheet number; the export dialog's default when absent
  std::optional<long long> to;        // last sheet number; the export dialog's default when absent
  bool includeBackground = true;
  std::vector<DataSource> data;    // applied in the order given
  std::optional<EachSource> each;  // then `out` is the folder the outputs go into
};

// What the program's command line asks for.
struct WindowRun {
  bool automation = false;
};
struct HelpRequest {};
struct ArgumentError {
  std::string message;  // one Spanish line
};
using CommandLine = std::variant<WindowRun, HelpRequest, ExportRequest, ArgumentError>;

CommandLine readCommandLine(const std::vector<std::string>& args);  // args without the program

// The text `velumo-desktop --help` prints.
std::string usageText();

// The file kinds --data reads, by the part of the name after its last "." (lower-cased).
bool isDataFileName(const std::string& path);

}  // namespace velumo
