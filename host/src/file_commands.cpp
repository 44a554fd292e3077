// The four project-file commands: two native dialogs and reading or writing a known file.
#include "file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "utf8_text.h"

namespace velumo {
namespace {

using json = nlohmann::json;

// Resolves symbolic links so that a linked project file is written through the link instead of the
// link being replaced by a plain file; a file that does not exist yet keeps the path as given.
std::string resolvedTarget(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  if (::realpath(path.c_str(), buffer.data()) != nullptr) return buffer.data();
  return path;
}

void splitPath(const std::string& path, std::string& dir, std::string& name) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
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

// Opens a fresh temporary file beside `target`; created with 0666 so the umask applies as it would
// to a plain new file.
int openTemporaryBeside(const std::string& target, std::string& tempPath) {
  std::string dir, name;
  splitPath(target, dir, name);
  // Keeps the temporary name within NAME_MAX even for very long project names.
  if (name.size() > 200) name.resize(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = (dir == "/" ? "" : dir) + "/." + name + ".tmp-" + randomSuffix();
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string osErrorDescription(int errnum) {
  const char* text = ::strerrordesc_np(errnum);
  return std::string(text != nullptr ? text : "Unknown error") + " (os error " +
         std::to_string(errnum) + ")";
}

std::optional<std::string> readFileBytes(const std::string& path, std::string& description) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    description = osErrorDescription(errno);
    return std::nullopt;
  }
  // Reads straight into a buffer of the file's size, so a large record is not copied while it
  // grows.
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    expected = static_cast<std::size_t>(info.st_size);
  std::string bytes(expected + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2 + 65536);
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

std::optional<std::string> readTextFile(const std::string& path, std::string& description) {
  auto bytes = readFileBytes(path, description);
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

  std::string tempPath;
  const int fd = openTemporaryBeside(target, tempPath);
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
  std::string dir, name;
  splitPath(target, dir, name);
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
    std::string dir, name;
    splitPath(path, dir, name);
    const std::string resolvedDir = resolvedTarget(dir);
    if (resolvedDir != dir) key = resolvedDir + "/" + name;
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

FileOutcome FileCommands::openDialog() {
  const platform::DialogChoice choice = dialogs_.openProjectFile();
  switch (choice.kind) {
    case platform::DialogChoice::Kind::Cancelled:
      return FileOutcome::success(nullptr);
    case platform::DialogChoice::Kind::NonLocal:
      return FileOutcome::failure("Rutas URL no soportadas");
    case platform::DialogChoice::Kind::LocalPath:
      break;
  }
  std::string description;
  auto content = readTextFile(choice.path, description);
  if (!content) return FileOutcome::failure("Error al leer: " + description);
  return FileOutcome::success(
      json{{"path", utf8Lossy(choice.path)}, {"content", std::move(*content)}});
}

FileOutcome FileCommands::saveDialog(const std::string& defaultName, const std::string& content) {
  const platform::DialogChoice choice = dialogs_.saveProjectFile(defaultName + ".vlmox");
  switch (choice.kind) {
    case platform::DialogChoice::Kind::Cancelled:
      return FileOutcome::success(nullptr);
    case platform::DialogChoice::Kind::NonLocal:
      return FileOutcome::failure("Rutas URL no soportadas");
    case platform::DialogChoice::Kind::LocalPath:
      break;
  }
  WriteSequencer::Ticket ticket = sequencer_.take(choice.path);
  ticket.waitTurn();
  const int error = replaceFileAtomically(choice.path, content);
  ticket.finish();
  if (error != 0) return FileOutcome::failure("Error al guardar: " + osErrorDescription(error));
  return FileOutcome::success(utf8Lossy(choice.path));
}

FileOutcome FileCommands::openFile(const std::string& path) {
  std::string description;
  auto content = readTextFile(path, description);
  if (!content) return FileOutcome::failure("Error al leer '" + path + "': " + description);
  return FileOutcome::success(std::move(*content));
}

FileOutcome FileCommands::saveFile(const std::string& path, const std::string& content) {
  return saveFile(path, content, sequencer_.take(path));
}

FileOutcome FileCommands::saveFile(const std::string& path, const std::string& content,
                                   WriteSequencer::Ticket ticket) {
  ticket.waitTurn();
  const int error = replaceFileAtomically(path, content);
  ticket.finish();
  if (error != 0)
    return FileOutcome::failure("Error al guardar '" + path + "': " + osErrorDescription(error));
  return FileOutcome::success(nullptr);
}

}  // namespace velumo
