// A ZIP of encoded images, made with libzip from entries spooled to disk as they arrive.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "output/output_file.h"

namespace velumo::output {

// Encoded entries go to an unnamed scratch file beside the target as they come, so memory stays
// flat however many there are; `writeTo` has libzip build the archive from them in one pass.
class ZipWriter {
 public:
  ZipWriter(std::string zipFolder, const std::string& target);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Throws OutputError for a name that cannot be an entry, or when the disk refuses the bytes.
  void add(const std::string& entryName, const std::string& bytes);
  std::size_t count() const { return entries_.size(); }

  // Writes the whole archive into `file`.
  void writeTo(OutputFile& file);

  struct Entry {
    std::string name;
    std::uint64_t offset = 0, size = 0;
  };

 private:
  std::string zipFolder_;
  std::string target_;
  int spool_ = -1;
  std::uint64_t spoolSize_ = 0;
  std::vector<Entry> entries_;
  std::set<std::string> names_;
};

}  // namespace velumo::output
