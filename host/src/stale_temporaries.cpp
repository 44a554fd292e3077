// Temporary files that a killed write left beside its target.
#include "stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velumo {

bool stillNamed(int dirFd, const char* name, int fd) {
  struct stat byName {
  }, byHandle{};
  return ::fstatat(dirFd, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byHandle) == 0 &&
         byName.st_dev == byHandle.st_dev && byName.st_ino == byHandle.st_ino;
}

void removeUnlockedTemporaries(const std::string& dir,
                               const std::function<bool(std::string_view)>& isTemporary) {
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return;
  const int dirFd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (!isTemporary(entry->d_name)) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        stillNamed(dirFd, entry->d_name, fd)) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(folder);
}

int createLockedTemporary(const std::function<std::string()>& nextPath, int flags,
                          std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = nextPath();
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    // Another write's clean-up may have taken the new file for a stale one between its creation
    // and the lock; then it is gone and a new name is tried.
    if (::flock(fd, LOCK_EX) == 0 && stillNamed(AT_FDCWD, path.c_str(), fd)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool isLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace velumo
