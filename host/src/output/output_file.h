// The file an output run writes: unnamed (or hidden) beside its target until the run finishes.
#pragma once

#include <cstdint>
#include <string>

namespace velumo::output {

// Written beside the target so that the final rename stays on one file system. Where the file
// system allows it the file has no name at all until `commit` (O_TMPFILE): a run killed midway
// leaves nothing behind. Elsewhere it has a hidden temporary name, removed on failure. An existing
// file of the target's name is untouched until `commit` replaces it in one step.
class OutputFile {
 public:
  // Throws OutputError ("No se pudo escribir '<target>': …") when the folder refuses the file.
  explicit OutputFile(std::string target);
  ~OutputFile();  // drops the file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends; throws OutputError on a short write (full disk, quota…).
  void write(const void* data, std::size_t size);
  // Writes at an offset (for writers that patch what they wrote); the size is the furthest end.
  void writeAt(const void* data, std::size_t size, std::uint64_t offset);
  std::uint64_t size() const { return size_; }
  int fd() const { return fd_; }

  // Flushes to disk and gives the file the target's name, replacing an older one.
  void commit();
  // Drops the file now.
  void discard();

  const std::string& target() const { return target_; }
  // "No se pudo escribir '<target>': <description of errnum>"
  std::string errorText(int errnum) const;

 private:
  std::string target_;
  std::string tempPath_;  // empty while the file has no name
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

// A Spanish description of a system error a user can act on.
std::string describeWriteError(int errnum);

// An unnamed scratch file in the folder of `target` (or a removed temporary one): gone when closed.
int openScratchFileBeside(const std::string& target);

}  // namespace velumo::output
