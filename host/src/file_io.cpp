// Reading and replacing whole files with the host's checks, and keeping writes to one file in
// order.
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "os_errors.h"
#include "stale_temporaries.h"
#include "utf8_text.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

// Resolves symbolic links so that a linked project file is written through the link instead of the
// link being replaced by a plain file; a file that does not exist yet keeps the path as given.
std::string resolvedTarget(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  if (::realpath(path.c_str(), buffer.data()) != nullptr) return buffer.data();
  return path;
}

// The folder `path` is in; "." for a bare file name.
fs::path folderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

std::string randomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(12, '0');
  for (auto& c : s) c = kHex[generator() % 16];
  return s;
}

bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

constexpr std::size_t kTemporarySuffixLength = 12;

// ".<name>.tmp-": the start of every temporary name of one target file.
std::string temporaryPrefix(std::string name) {
  // Keeps the temporary name within NAME_MAX even for very long project names.
  if (name.size() > 200) name.resize(200);
  return "." + name + ".tmp-";
}

bool isTemporaryOf(std::string_view entry, std::string_view prefix) {
  return entry.rfind(prefix, 0) == 0 &&
         isLowerHex(entry.substr(prefix.size()), kTemporarySuffixLength);
}

// Removes the temporaries of `name` in `dir` that no write holds (see stale_temporaries.h).
void removeStaleTemporaries(const std::string& dir, const std::string& name) {
  const std::string prefix = temporaryPrefix(name);
  removeUnlockedTemporaries(
      dir, [&prefix](std::string_view entry) { return isTemporaryOf(entry, prefix); });
}

// Opens a fresh temporary file beside `target`, locked for the whole write.
int openTemporaryBeside(const fs::path& target, std::string& tempPath) {
  const std::string prefix =
      fs::path(target).replace_filename(temporaryPrefix(target.filename().string())).string();
  return createLockedTemporary([&prefix] { return prefix + randomSuffix(); }, O_WRONLY | O_CLOEXEC,
                               tempPath);
}

}  // namespace

bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

int openForReading(const std::string& path, std::string& description, struct stat& info) {
  if (hasNul(path)) {
    description = kNulInPathDescription;
    return -1;
  }
  // Not blocking: opening a named pipe would otherwise wait for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    description = osErrorDescription(errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    description = osErrorDescription(errno);
    ::close(fd);
    return -1;
  }
  // A pipe or a device could answer for ever; a folder fails when read, as the system says.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    description = kNotARegularFileDescription;
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> readFileBytes(const std::string& path, std::string& description,
                                         std::uint64_t maxBytes) {
  struct stat info {};
  const int fd = openForReading(path, description, info);
  if (fd < 0) return std::nullopt;
  const std::uint64_t expected =
      S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (expected > maxBytes) {
    description = kFileTooLargeDescription;
    ::close(fd);
    return std::nullopt;
  }
  // Reads straight into a buffer of the file's size, so a large record is not copied while it
  // grows; a file that grows past the limit while it is read is refused all the same.
  std::string bytes(static_cast<std::size_t>(expected) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used > maxBytes) {
      description = kFileTooLargeDescription;
      ::close(fd);
      return std::nullopt;
    }
    if (used == bytes.size()) {
      bytes.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(bytes.size() * 2 + 65536, maxBytes + 1)));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      description = osErrorDescription(errno);
      ::close(fd);
      return std::nullopt;
    }
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  ::close(fd);
  return bytes;
}

std::optional<std::string> readTextFile(const std::string& path, std::string& description,
                                        std::uint64_t maxBytes) {
  auto bytes = readFileBytes(path, description, maxBytes);
  if (bytes && !isValidUtf8(*bytes)) {
    description = kInvalidUtf8Description;
    return std::nullopt;
  }
  return bytes;
}

int replaceFileAtomically(const std::string& path, std::string_view content) {
  const std::string target = resolvedTarget(path);
  struct stat existing {};
  const bool targetExists = ::stat(target.c_str(), &existing) == 0;
  if (targetExists && S_ISDIR(existing.st_mode)) return EISDIR;

  const fs::path file(target);
  const std::string dir = folderOf(file).string();
  removeStaleTemporaries(dir, file.filename().string());
  std::string tempPath;
  const int fd = openTemporaryBeside(file, tempPath);
  if (fd < 0) return errno;

  const auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(tempPath.c_str());
    return error;
  };
  if (!writeAll(fd, content)) return abandon(errno);
  if (targetExists) {
    // Ownership can only be kept when the system allows it (a file of another user or group);
    // a refusal is not a reason to fail the save, the permission bits below always are kept.
    [[maybe_unused]] const int kept = ::fchown(fd, existing.st_uid, existing.st_gid);
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(errno);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    return error;
  }
  if (::rename(tempPath.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    return error;
  }
  // Makes the rename itself durable; the new content is already complete either way.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return 0;
}

WriteSequencer::Ticket& WriteSequencer::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    finish();
    owner_ = other.owner_;
    lane_ = std::move(other.lane_);
    key_ = std::move(other.key_);
    number_ = other.number_;
    other.owner_ = nullptr;
  }
  return *this;
}

void WriteSequencer::Ticket::waitTurn() {
  if (owner_ == nullptr) return;
  std::unique_lock lock(lane_->mutex);
  lane_->turnChanged.wait(lock, [&] { return lane_->nextServed == number_; });
}

void WriteSequencer::Ticket::finish() {
  if (owner_ == nullptr) return;
  WriteSequencer* owner = owner_;
  owner_ = nullptr;
  owner->release(key_, lane_, number_);
  lane_.reset();
}

WriteSequencer::Ticket WriteSequencer::take(const std::string& path) {
  // Different spellings of one file (relative, through links) share one line.
  std::string key = resolvedTarget(path);
  if (key == path) {
    const fs::path file(path);
    const std::string dir = folderOf(file).string();
    const std::string resolvedDir = resolvedTarget(dir);
    if (resolvedDir != dir) key = resolvedDir + "/" + file.filename().string();
  }

  std::lock_guard mapLock(lanesMutex_);
  auto& lane = lanes_[key];
  if (!lane) lane = std::make_shared<Lane>();
  Ticket ticket;
  ticket.owner_ = this;
  ticket.lane_ = lane;
  ticket.key_ = key;
  std::lock_guard laneLock(lane->mutex);
  ticket.number_ = lane->nextIssued++;
  return ticket;
}

void WriteSequencer::release(const std::string& key, const std::shared_ptr<Lane>& lane,
                             std::uint64_t number) {
  std::lock_guard mapLock(lanesMutex_);
  {
    std::lock_guard laneLock(lane->mutex);
    lane->finishedEarly.insert(number);
    while (lane->finishedEarly.erase(lane->nextServed) > 0) ++lane->nextServed;
    if (lane->nextServed == lane->nextIssued) {
      const auto it = lanes_.find(key);
      if (it != lanes_.end() && it->second == lane) lanes_.erase(it);
    }
  }
  lane->turnChanged.notify_all();
}

}  // namespace velumo
