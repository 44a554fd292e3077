// Temporary files that a killed write left beside its target, and how the next write finds them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velumo {

// Whether `fd` is still the file named `name` in `dirFd` (nobody removed or replaced it).
bool stillNamed(int dirFd, const char* name, int fd);

// Removes the regular files in `dir` whose names `isTemporary` accepts and that no write holds. A
// write locks its temporary (flock) from creation until it is renamed, and the system drops the
// lock of a killed process: an unlocked temporary is what a killed write left behind, while a live
// write of this or another process keeps its file.
void removeUnlockedTemporaries(const std::string& dir,
                               const std::function<bool(std::string_view)>& isTemporary);

// Creates a new temporary at one of the paths `nextPath` gives (a new one for each attempt), opened
// with `flags` | O_CREAT | O_EXCL and mode 0666 (so the umask applies as to a plain new file), and
// locked for as long as it stays open; `path` is where. -1 with errno set when it cannot.
int createLockedTemporary(const std::function<std::string()>& nextPath, int flags,
                          std::string& path);

// Whether `text` is `length` lower-case hexadecimal digits.
bool isLowerHex(std::string_view text, std::size_t length);

}  // namespace velumo
