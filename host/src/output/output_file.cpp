// The file an output run writes: unnamed (or hidden) beside its target until the run finishes.
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "os_errors.h"
#include "output/job_spec.h"
#include "stale_temporaries.h"

namespace velumo::output {
namespace {

namespace fs = std::filesystem;

// The folder `path` is in; "." for a bare file name.
std::string folderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path().string() : ".";
}

constexpr std::size_t kSuffixLength = 16;

std::string randomSuffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

// ".<name>.<16 hex digits>.part": the hidden name of an output file before it takes its target's.
std::string partName(const std::string& name, const std::string& suffix) {
  return "." + name + "." + suffix + ".part";
}

bool isPartOf(std::string_view entry, const std::string& name) {
  const std::string start = "." + name + ".";
  constexpr std::string_view end = ".part";
  return entry.size() == start.size() + kSuffixLength + end.size() && entry.rfind(start, 0) == 0 &&
         entry.substr(start.size() + kSuffixLength) == end &&
         isLowerHex(entry.substr(start.size(), kSuffixLength), kSuffixLength);
}

// O_TMPFILE is not offered by every file system (nor by a folder on a network share).
bool unnamedUnsupported(int errnum) {
  return errnum == EOPNOTSUPP || errnum == EISDIR || errnum == EINVAL || errnum == ENOSYS;
}

}  // namespace

std::string describeWriteError(int errnum) {
  switch (errnum) {
    case ENOSPC:
      return "no queda espacio en el disco";
    case EDQUOT:
      return "se superó la cuota de disco";
    case EACCES:
    case EPERM:
      return "no hay permiso para escribir en esa carpeta";
    case EROFS:
      return "la carpeta es de solo lectura";
    case ENOENT:
    case ENOTDIR:
      return "la carpeta no existe";
    case EFBIG:
      return "el archivo es demasiado grande para ese disco";
    case EIO:
      return "error de entrada/salida del disco";
    default:
      return osErrorDescription(errnum);
  }
}

int openScratchFileBeside(const std::string& target) {
  const std::string folder = folderOf(target);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || !unnamedUnsupported(errno)) return fd;
  const std::string path = folder + "/.velumo-" + randomSuffix() + ".tmp";
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  const fs::path file(target_);
  const std::string folder = folderOf(file);
  const std::string name = file.filename().string();
  // A run killed while its file had a name (on a file system without unnamed files, or between
  // naming it and renaming it at the end) left it behind; the next run to this target removes it.
  removeUnlockedTemporaries(folder,
                            [&name](std::string_view entry) { return isPartOf(entry, name); });
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    // Held for the whole run, so that once the file has a name no other run takes it for stale.
    ::flock(fd_, LOCK_EX);
  } else if (unnamedUnsupported(errno)) {
    fd_ = createLockedTemporary(
        [&] { return fs::path(file).replace_filename(partName(name, randomSuffix())).string(); },
        O_RDWR | O_CLOEXEC, tempPath_);
  }
  if (fd_ < 0) {
    const int error = errno;
    tempPath_.clear();
    throw OutputError(errorText(error));
  }
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

std::string OutputFile::errorText(int errnum) const {
  return "No se pudo escribir '" + target_ + "': " + describeWriteError(errnum);
}

void OutputFile::write(const void* data, std::size_t size) { writeAt(data, size, size_); }

void OutputFile::writeAt(const void* data, std::size_t size, std::uint64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      throw OutputError(errorText(errno));
    }
    if (written == 0) throw OutputError(errorText(ENOSPC));
    bytes += written;
    offset += static_cast<std::uint64_t>(written);
    size -= static_cast<std::size_t>(written);
    if (offset > size_) size_ = offset;
  }
}

void OutputFile::commit() {
  if (fd_ < 0) throw OutputError(errorText(EBADF));
  if (::fsync(fd_) != 0) throw OutputError(errorText(errno));
  if (tempPath_.empty()) {
    // Named under a hidden name first: linkat cannot replace an existing file, rename can.
    fs::path file(target_);
    const std::string linked =
        file.replace_filename(partName(file.filename().string(), randomSuffix())).string();
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      throw OutputError(errorText(errno));
    }
    tempPath_ = linked;
  }
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    throw OutputError(errorText(error));
  }
  tempPath_.clear();
  committed_ = true;
  ::close(fd_);
  fd_ = -1;
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

}  // namespace velumo::output
