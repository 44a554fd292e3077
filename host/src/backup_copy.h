// The backup copy of the open design in the program's data folder. The designer keeps small copies
// in its persistent store, which holds a few megabytes; a design with a photograph or a scan as its
// background is larger than that, and a crash must still find it whole.
#pragma once

#include <string>

#include "file_io.h"
#include "result.h"

namespace velumo {

// "copia-de-respaldo.vlmox": a project file like any other, so a person can also open it.
inline constexpr const char* kBackupFileName = "copia-de-respaldo.vlmox";

// The program's own data folder, $XDG_DATA_HOME/<identifier>, where the window also keeps the
// web view's stored keys.
std::string programDataFolder();

class BackupCopy {
 public:
  // The copy lives in `folder`, which is made (mode 0700, only this user may enter) with the first
  // copy written; an empty folder means the copy cannot be kept and every call says so.
  explicit BackupCopy(std::string folder);

  // backup_write: null once `content` has replaced the copy (atomically: a failure or a crash
  // leaves the previous copy whole). Writes land in the order their tickets were taken.
  CommandOutcome write(const std::string& content, WriteSequencer::Ticket ticket);
  // backup_read: the copy's text, or null when there is none; in line with the writes, so a read
  // asked for before a write (the start-up's, before any change) never sees that write's copy.
  CommandOutcome read(WriteSequencer::Ticket ticket) const;
  // backup_remove: null once there is no copy; in line with the writes like one of them.
  CommandOutcome remove(WriteSequencer::Ticket ticket);

  // Reserves the next turn of a write, a removal or a read; take it in request order.
  WriteSequencer::Ticket reserveWrite() { return sequencer_.take(path_); }

  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  WriteSequencer sequencer_;
};

}  // namespace velumo
