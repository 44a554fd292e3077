// The backup copy of the open design in the program's data folder.
#include "backup_copy.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "build_settings.h"
#include "os_errors.h"

namespace velumo {

namespace {

// Keeps one backup file in a data folder and answers its write, read and removal with a
// CommandOutcome. Each operation is given a ticket from the object's sequencer and waits on it
// before touching the file, so the file changes in the order the tickets were taken. A null
// success from a read means there is no copy.
const std::string kWriteFailure = "No se pudo guardar la copia de respaldo: ";
const std::string kReadFailure = "No se pudo leer la copia de respaldo: ";

}  // namespace

std::string programDataFolder() {
  const std::string identifier(settings::kIdentifier);
  char* path = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  std::string folder(path);
  // GLib allocated the path, so it is freed here, after the string has copied it.
  g_free(path);
  return folder;
}

BackupCopy::BackupCopy(std::string folder) : folder_(std::move(folder)) {
  // Without a folder path_ stays empty, the mark the operations test before using the disk.
  if (!folder_.empty()) path_ = folder_ + "/" + kBackupFileName;
}

CommandOutcome BackupCopy::write(const std::string& content, WriteSequencer::Ticket ticket) {
  if (path_.empty()) return CommandOutcome::failure(kWriteFailure + "no hay carpeta de datos");
  if (content.size() > kMaxProjectFileBytes) {
    return CommandOutcome::failure(kWriteFailure + std::string(kRecordTooLargeDescription));
  }
  // Also succeeds when the folder already exists, so every write can call it.
  if (g_mkdir_with_parents(folder_.c_str(), 0700) != 0) {
    return CommandOutcome::failure(kWriteFailure + osErrorDescription(errno));
  }
  ticket.waitTurn();
  const int error = replaceFileAtomically(path_, content);
  ticket.finish();
  if (error != 0) return CommandOutcome::failure(kWriteFailure + osErrorDescription(error));
  return CommandOutcome::success(nullptr);
}

CommandOutcome BackupCopy::read(WriteSequencer::Ticket ticket) const {
  // Waiting comes before the existence test, so the answer reflects the writes ahead in line.
  ticket.waitTurn();
  if (path_.empty() || !g_file_test(path_.c_str(), G_FILE_TEST_EXISTS)) {
    return CommandOutcome::success(nullptr);
  }
  std::string description;
  auto text = readTextFile(path_, description);
  if (!text) return CommandOutcome::failure(kReadFailure + description);
  return CommandOutcome::success(std::move(*text));
}

CommandOutcome BackupCopy::remove(WriteSequencer::Ticket ticket) {
  if (path_.empty()) return CommandOutcome::success(nullptr);
  ticket.waitTurn();
  // A file already gone counts as removed, so removing twice succeeds twice.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    return CommandOutcome::failure(kWriteFailure + osErrorDescription(errno));
  }
  return CommandOutcome::success(nullptr);
}

}  // namespace velumo
