// The four project-file commands: two native dialogs and reading or writing a known file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_io.h"
#include "platform/file_dialogs.h"
#include "result.h"

namespace velumo {

// Files larger than this are read in parts (project_read_part): project_open_file and
// project_open_dialog answer only their size, as {size} with the size as a text of digits.
inline constexpr std::uint64_t kWholeProjectReadBytes = 16ull * 1024 * 1024;

// The size of `path`, as a text of digits, when it is a regular file of more than
// kWholeProjectReadBytes; nullopt otherwise (smaller, missing, or no regular file: the whole read
// then says what is wrong).
std::optional<std::string> largeProjectFileSize(const std::string& path);

// The file name the save dialog proposes for a project name: the name and ".vlmox", with path
// separators ("/", "\\") made "-" and control characters made spaces (the name is then trimmed),
// leading dots made "_" (a hidden file would seem lost; an empty name becomes "proyecto"), cut to
// a length a file name can have. A name without any of these is used unchanged.
std::string proposedProjectFileName(std::string_view defaultName);

class FileCommands {
 public:
  explicit FileCommands(platform::FileDialogs& dialogs) : dialogs_(dialogs) {}

  // project_open_dialog: {path, content}, or null when cancelled.
  CommandOutcome openDialog();
  // project_save_dialog: the chosen path after writing `content`, or null when cancelled.
  CommandOutcome saveDialog(const std::string& defaultName, const std::string& content);
  // project_open_file: the file's whole text.
  CommandOutcome openFile(const std::string& path);
  // project_save_file: null after `content` has replaced the file. The ticket overload is for
  // callers that reserve the write's place in line when the request arrives.
  CommandOutcome saveFile(const std::string& path, const std::string& content);
  CommandOutcome saveFile(const std::string& path, const std::string& content,
                          WriteSequencer::Ticket ticket);

  // Reserves the next write turn for `path`; call in request order.
  WriteSequencer::Ticket reserveWrite(const std::string& path) { return sequencer_.take(path); }

 private:
  platform::FileDialogs& dialogs_;
  WriteSequencer sequencer_;
};

}  // namespace velumo
