// Project files moved in parts: a large design is read and written through several calls, so that
// no single call carries hundreds of megabytes through the page's bridge, where the page would wait
// for all of it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "file_commands.h"

namespace velumo {

// The most bytes of a file one part carries.
inline constexpr std::uint64_t kProjectPartBytes = 8ull * 1024 * 1024;

// Where a part of `bytes` read from `offset` may end so as not to split a UTF-8 character: at most
// `limit` bytes on, moved back to the start of the character that would be cut. The part of a file
// that is whole (its end reached) ends at the end.
std::size_t utf8PartEnd(std::string_view bytes, std::size_t limit);

// project_read_part: up to kProjectPartBytes of the file's text from byte `offset` (a text of
// digits), cut at a character: {text, next, size}, with `next` the offset of the following part and
// `size` the file's size, which the caller checks stays the same from part to part.
CommandOutcome readProjectPart(const std::string& path, const std::string& offset);

// Writes built from parts: started (taking the file's place in line when asked), given its text
// part by part, then put in place whole and atomically, as project_save_file does, or dropped.
class ProjectWrites {
 public:
  explicit ProjectWrites(std::shared_ptr<FileCommands> files) : files_(std::move(files)) {}

  // Puts a finished write's text in place, in its turn.
  using Put =
      std::function<CommandOutcome(const std::string& content, WriteSequencer::Ticket ticket)>;

  // project_write_start: the id of a new write of `path`, in line behind the writes asked before.
  // An unfinished write of the same file is dropped: the page writes a file one write at a time.
  CommandOutcome start(const std::string& path, WriteSequencer::Ticket ticket);
  // backup_write_start and the like: as start, for a file put in place by `put` once finished.
  CommandOutcome startWith(const std::string& path, WriteSequencer::Ticket ticket, Put put);
  // project_write_part: adds `text` to the write.
  CommandOutcome append(const std::string& id, const std::string& text);
  // project_write_finish: replaces the file with the parts, in order; null once it is written.
  CommandOutcome finish(const std::string& id);
  // project_write_cancel: drops the write; the file stays as it was.
  CommandOutcome cancel(const std::string& id);

 private:
  struct Pending {
    std::string path;
    std::string content;
    WriteSequencer::Ticket ticket;
    Put put;
  };

  std::shared_ptr<FileCommands> files_;
  std::mutex mutex_;
  std::map<std::string, Pending> pending_;
  std::uint64_t lastId_ = 0;
};

}  // namespace velumo
