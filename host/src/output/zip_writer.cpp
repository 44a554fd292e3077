// A ZIP of encoded images, made with libzip from entries spooled to disk as they arrive.
#include "output/zip_writer.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "output/job_spec.h"

namespace velumo::output {
namespace {

// One spooled entry, read back by libzip while it builds the archive.
struct SpoolRange {
  // The descriptor is borrowed from ZipWriter, so nothing here closes it, and every range of one
  // archive reads through the same one.
  int fd;
  // `offset` is where the entry starts in the spool, while `position` counts from the entry's own
  // start.
  std::uint64_t offset, size, position = 0;
  zip_error_t error{};
};

// libzip drives this callback while `zip_close` copies the entries. A negative return means
// failure, with the cause left in `range->error` for libzip to fetch through ZIP_SOURCE_ERROR.
zip_int64_t readSpool(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* range = static_cast<SpoolRange*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      range->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t left = range->size - range->position;
      // The request is cut at the entry's end, or the next entry's bytes would follow. With size
      // 10, position 8 and length 4, 2 bytes are read; the next call finds 0 left and returns 0,
      // which libzip takes as the end.
      const std::size_t wanted = static_cast<std::size_t>(length < left ? length : left);
      std::size_t done = 0;
      while (done < wanted) {
        // `pread` takes an explicit offset and leaves the descriptor's own untouched, so ranges
        // sharing it cannot disturb each other.
        const ssize_t got = ::pread(range->fd, static_cast<char*>(data) + done, wanted - done,
                                    static_cast<off_t>(range->offset + range->position + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero here means the spool ended before the entry did. It leaves errno unset, so EIO
        // stands in for it.
        if (got <= 0) {
          zip_error_set(&range->error, ZIP_ER_READ, got < 0 ? errno : EIO);
          return -1;
        }
        done += static_cast<std::size_t>(got);
      }
      range->position += done;
      return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &range->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = range->size;
      stat->mtime = std::time(nullptr);
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&range->error, data, length);
    case ZIP_SOURCE_FREE:
      // The source owns its range once `zip_source_function` has succeeded, and this is libzip's
      // last call on it.
      zip_error_fini(&range->error);
      delete range;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      zip_error_set(&range->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The archive itself: libzip writes it straight into the output file.
struct ArchiveTarget {
  // Borrowed from the caller of `writeTo`, and neither closed nor deleted here.
  OutputFile* file;
  // `end` is the furthest byte written; `position` can move back behind it when libzip returns to
  // fill in a header.
  std::uint64_t position = 0, end = 0;
  zip_error_t error{};
  std::string failure = {};  // the OutputError text of a refused write
};

// FREE does nothing because `writeTo` owns the target and still reads `failure` from it after
// libzip has dropped the source.
zip_int64_t writeArchive(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* target = static_cast<ArchiveTarget*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_COMMIT_WRITE:
      return 0;
    case ZIP_SOURCE_READ:
      return 0;  // a new archive: nothing to read
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
      target->position = target->end = 0;
      return 0;
    case ZIP_SOURCE_WRITE:
      try {
        target->file->writeAt(data, static_cast<std::size_t>(length), target->position);
      } catch (const OutputError& error) {
        target->failure = error.what();
        zip_error_set(&target->error, ZIP_ER_WRITE, ENOSPC);
        return -1;
      }
      target->position += length;
      // Rewriting earlier bytes must not shrink the archive: after 100 bytes, a seek to 0 and a
      // write of 30 leave position 30 and end 100.
      if (target->position > target->end) target->end = target->position;
      return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
      // libzip's helper resolves seeks from the start, the current position or the end, and
      // refuses a result outside 0 to `end`.
      const zip_int64_t to = zip_source_seek_compute_offset(target->position, target->end, data,
                                                            length, &target->error);
      if (to < 0) return -1;
      target->position = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(target->position);
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &target->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      // Size 0 presents the target as an empty archive, in line with ZIP_TRUNCATE and the empty
      // READ.
      stat->size = 0;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&target->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_REMOVE:
      return 0;
    default:
      zip_error_set(&target->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

ZipWriter::ZipWriter(std::string zipFolder, const std::string& target)
    : zipFolder_(std::move(zipFolder)), target_(target) {
  spool_ = openScratchFileBeside(target);
  if (spool_ < 0) {
    throw OutputError("No se pudo escribir '" + target + "': " + describeWriteError(errno));
  }
}

ZipWriter::~ZipWriter() {
  if (spool_ >= 0) ::close(spool_);
}

void ZipWriter::add(const std::string& entryName, const std::string& bytes) {
  // `writeTo` puts the folder in front of the name, so a slash or a dot name here would move the
  // entry out of that folder.
  if (entryName.empty() || entryName.find('/') != std::string::npos || entryName == "." ||
      entryName == "..") {
    throw OutputError("Nombre de imagen no válido dentro del ZIP: \"" + entryName + "\"");
  }
  if (!names_.insert(entryName).second) {
    throw OutputError("El nombre \"" + entryName + "\" se repite dentro del ZIP");
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::pwrite(spool_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(spoolSize_ + done));
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes is treated as a full disk; retrying it could loop forever.
    if (written <= 0) {
      throw OutputError("No se pudo escribir '" + target_ +
                        "': " + describeWriteError(written < 0 ? errno : ENOSPC));
    }
    done += static_cast<std::size_t>(written);
  }
  // Recorded only once all bytes are in the spool. Entries of 100 and 50 bytes get offsets 0 and
  // 100, and `spoolSize_` ends at 150. If a write throws, `spoolSize_` has not moved, so the next
  // entry overwrites the partial bytes.
  entries_.push_back({entryName, spoolSize_, bytes.size()});
  spoolSize_ += bytes.size();
}

// Adding entries only registers their sources. The copying happens inside `zip_close`, which pulls
// from the spool through `readSpool` and pushes into `file` through `writeArchive`, so the spool
// must stay open until then.
void ZipWriter::writeTo(OutputFile& file) {
  auto* target = new ArchiveTarget{&file};
  zip_error_init(&target->error);
  zip_error_t error{};
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(writeArchive, target, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_TRUNCATE, &error);
  auto fail = [&](const std::string& what) {
    // The refused write's own text wins over libzip's general one, and is copied before the target
    // holding it is deleted.
    std::string text = target->failure.empty() ? what : target->failure;
    zip_error_fini(&error);
    zip_error_fini(&target->error);
    delete target;
    throw OutputError(text);
  };
  if (archive == nullptr) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it.
    if (source != nullptr) zip_source_free(source);
    fail("No se pudo crear el ZIP: " + std::string(zip_error_strerror(&error)));
  }
  // With the folder "fotos", the entry "a.png" is stored as "fotos/a.png"; without a folder it
  // sits at the root.
  const std::string prefix = zipFolder_.empty() ? std::string() : zipFolder_ + "/";
  if (!prefix.empty() && zip_dir_add(archive, zipFolder_.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
    // The message belongs to the archive, so it is copied before `zip_discard` frees it.
    const std::string reason = zip_strerror(archive);
    zip_discard(archive);
    fail("No se pudo crear el ZIP: " + reason);
  }
  for (const Entry& entry : entries_) {
    auto* range = new SpoolRange{spool_, entry.offset, entry.size};
    zip_error_init(&range->error);
    zip_source_t* data = zip_source_function(archive, readSpool, range);
    const std::string name = prefix + entry.name;
    const zip_int64_t index =
        data == nullptr ? -1 : zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A source that was created but not added frees the range through ZIP_SOURCE_FREE; deleting
      // it here too would free it twice. Without a source, nobody else holds the range.
      if (data != nullptr)
        zip_source_free(data);
      else
        delete range;
      const std::string reason = zip_strerror(archive);
      zip_discard(archive);
      fail("No se pudo añadir '" + entry.name + "' al ZIP: " + reason);
    }
    // PNG and JPEG are compressed already: stored as they are, the archive is as small and is
    // made in the time it takes to copy them.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) {
    const std::string reason = zip_strerror(archive);
    // A failed `zip_close` leaves the archive allocated, so it still has to be discarded; a
    // successful one has already freed it.
    zip_discard(archive);
    fail("No se pudo escribir '" + target_ + "': " + reason);
  }
  zip_error_fini(&error);
  zip_error_fini(&target->error);
  delete target;
}

}  // namespace velumo::output
