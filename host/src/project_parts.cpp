// Project files read and written in parts, for designs too large to cross the bridge in one call.
#include "project_parts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <iterator>
#include <utility>

#include "os_errors.h"
#include "utf8_text.h"

namespace velumo {
namespace {

std::string readError(const std::string& path, std::string_view description) {
  std::string shown;
  for (const char c : path) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return "Error al leer '" + shown + "': " + std::string(description);
}

std::string unknownWriteError(const std::string& id) {
  return "La escritura " + id + " no existe o ya terminó";
}

// A file descriptor closed on every path.
struct FileHandle {
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::size_t utf8PartEnd(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit) return bytes.size();
  std::size_t end = limit;
  // A continuation byte right after the cut belongs to the character before it: cut before that.
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
  return end;
}

CommandOutcome readProjectPart(const std::string& path, const std::string& offsetText) {
  std::uint64_t offset = 0;
  const auto* first = offsetText.data();
  const auto* last = first + offsetText.size();
  const auto parsed = std::from_chars(first, last, offset);
  if (offsetText.empty() || parsed.ec != std::errc() || parsed.ptr != last) {
    return CommandOutcome::failure(readError(path, "la posición pedida no es un número"));
  }
  std::string description;
  struct stat info {};
  FileHandle file{openForReading(path, description, info)};
  if (file.fd < 0) return CommandOutcome::failure(readError(path, description));
  // A folder opens, but holds no project.
  if (!S_ISREG(info.st_mode))
    return CommandOutcome::failure(readError(path, kNotARegularFileDescription));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > kMaxProjectFileBytes)
    return CommandOutcome::failure(readError(path, kFileTooLargeDescription));
  if (offset > size) {
    return CommandOutcome::failure(readError(path, "el archivo cambió mientras se leía"));
  }
  // A few bytes past the part tell whether its last character is whole.
  const std::uint64_t wanted = std::min<std::uint64_t>(size - offset, kProjectPartBytes + 4);
  std::string bytes(static_cast<std::size_t>(wanted), '\0');
  std::size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t n = ::pread(file.fd, bytes.data() + used, bytes.size() - used,
                              static_cast<off_t>(offset + used));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return CommandOutcome::failure(readError(path, osErrorDescription(errno)));
    }
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  const bool atEnd = offset + used >= size;
  const std::size_t end = atEnd && used <= kProjectPartBytes
                              ? used
                              : utf8PartEnd(bytes, static_cast<std::size_t>(kProjectPartBytes));
  bytes.resize(end);
  if (!isValidUtf8(bytes)) return CommandOutcome::failure(readError(path, kInvalidUtf8Description));
  const std::uint64_t next = offset + end;
  return CommandOutcome::success(nlohmann::json{
      {"text", std::move(bytes)}, {"next", std::to_string(next)}, {"size", std::to_string(size)}});
}

CommandOutcome ProjectWrites::start(const std::string& path, WriteSequencer::Ticket ticket) {
  return startWith(path, std::move(ticket),
                   [files = files_, path](const std::string& content, WriteSequencer::Ticket turn) {
                     return files->saveFile(path, content, std::move(turn));
                   });
}

CommandOutcome ProjectWrites::startWith(const std::string& path, WriteSequencer::Ticket ticket,
                                        Put put) {
  std::lock_guard lock(mutex_);
  // The page writes one file in parts one write at a time: an older write of the same file still
  // open was left by a page that went away (reloaded), and would hold every later write's turn.
  for (auto it = pending_.begin(); it != pending_.end();) {
    it = it->second.path == path ? pending_.erase(it) : std::next(it);
  }
  std::string id = "w";
  id += std::to_string(++lastId_);
  pending_.emplace(id, Pending{path, {}, std::move(ticket), std::move(put)});
  return CommandOutcome::success(id);
}

CommandOutcome ProjectWrites::append(const std::string& id, const std::string& text) {
  std::lock_guard lock(mutex_);
  auto found = pending_.find(id);
  if (found == pending_.end()) return CommandOutcome::failure(unknownWriteError(id));
  auto& content = found->second.content;
  if (content.size() + text.size() > kMaxProjectFileBytes) {
    // Nothing of it will be written: the file keeps what it holds, and the next write may go.
    const std::string path = found->second.path;
    pending_.erase(found);
    return CommandOutcome::failure("Error al guardar '" + path +
                                   "': " + std::string(kRecordTooLargeDescription));
  }
  content += text;
  return CommandOutcome::success(nullptr);
}

CommandOutcome ProjectWrites::finish(const std::string& id) {
  Pending write;
  {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(id);
    if (found == pending_.end()) return CommandOutcome::failure(unknownWriteError(id));
    write = std::move(found->second);
    pending_.erase(found);
  }
  return write.put(write.content, std::move(write.ticket));
}

CommandOutcome ProjectWrites::cancel(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Its ticket goes with it, passing its turn on.
  pending_.erase(id);
  return CommandOutcome::success(nullptr);
}

}  // namespace velumo
