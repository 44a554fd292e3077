// Reading and replacing whole files with the host's checks, and keeping writes to one file in
// order: the project files, the backup copy and the export command's input all go through here.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velumo {

// Description used when a file's bytes are not UTF-8.
inline constexpr std::string_view kInvalidUtf8Description =
    "el archivo no es texto UTF-8 (stream did not contain valid UTF-8)";

// The largest project file the host reads or writes: 512 MB (536 870 912 bytes). A larger file is
// refused before any of it is read, so a huge or endless file cannot exhaust memory; a larger
// record is refused before it is written, so the program never leaves a project it cannot open.
inline constexpr std::uint64_t kMaxProjectFileBytes = 512ull * 1024 * 1024;

// Descriptions of the host's own refusals, after "Error al leer…: " or "Error al guardar…: ".
inline constexpr std::string_view kNulInPathDescription = "la ruta contiene un carácter nulo";
inline constexpr std::string_view kFileTooLargeDescription =
    "el archivo pesa más de 512 MB, el máximo de un archivo de proyecto";
inline constexpr std::string_view kRecordTooLargeDescription =
    "el proyecto pesa más de 512 MB, el máximo de un archivo de proyecto";
inline constexpr std::string_view kNotARegularFileDescription = "no es un archivo común";

// Opens `path` for reading, never waiting on a named pipe: only a regular file or a folder (which
// then fails when read, as the system says). The descriptor, with `info` its status; -1 with
// `description` set when the path cannot be opened so.
int openForReading(const std::string& path, std::string& description, struct stat& info);

// Reads the whole file as it is. On failure returns nullopt and sets `description`. Only regular
// files (and folders, which fail as the system says) are opened; a file over `maxBytes` is refused
// by its size before it is read.
std::optional<std::string> readFileBytes(const std::string& path, std::string& description,
                                         std::uint64_t maxBytes = kMaxProjectFileBytes);

// Reads the whole file as UTF-8 text, with the same checks as readFileBytes.
std::optional<std::string> readTextFile(const std::string& path, std::string& description,
                                        std::uint64_t maxBytes = kMaxProjectFileBytes);

// Whether `path` holds a NUL byte, which no system call can take.
bool hasNul(const std::string& path);

// Replaces (or creates) the file with exactly `content`: written to a temporary file in the same
// folder, flushed to disk and renamed over the target, keeping an existing target's permissions, so
// a failure at any point leaves the previous content whole. Returns 0 or the errno of the failure.
// The temporary file, ".<name>.tmp-<12 hex digits>", is locked while it is written; temporaries of
// the same file that nobody holds (left by a write that was killed) are removed first.
int replaceFileAtomically(const std::string& path, std::string_view content);

// Hands out turns so that writes to one file are applied in the order they were requested, even
// when the requests run on several worker threads. Take the ticket where the request arrives (in
// request order); the write waits for its turn. A ticket dropped unused passes its turn on.
class WriteSequencer {
  struct Lane {
    std::mutex mutex;
    std::condition_variable turnChanged;
    std::uint64_t nextIssued = 0;
    std::uint64_t nextServed = 0;
    std::set<std::uint64_t> finishedEarly;
  };

 public:
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept { *this = std::move(other); }
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { finish(); }

    // Blocks until every earlier ticket for the same file has finished.
    void waitTurn();
    // Ends this ticket's turn (or gives it up) and lets the next one go.
    void finish();

   private:
    friend class WriteSequencer;
    WriteSequencer* owner_ = nullptr;
    std::shared_ptr<Lane> lane_;
    std::string key_;
    std::uint64_t number_ = 0;
  };

  Ticket take(const std::string& path);

 private:
  void release(const std::string& key, const std::shared_ptr<Lane>& lane, std::uint64_t number);

  std::mutex lanesMutex_;
  std::map<std::string, std::shared_ptr<Lane>> lanes_;
};

}  // namespace velumo
