// A consistent copy of a data folder taken while a server keeps writing it: what the backup
// command writes, and what a restore copies back as a data folder of its own.
#pragma once

#include <cstddef>
#include <string>

#include "core/status.h"

namespace kr {

struct CopyCount {
  size_t files = 0;
  size_t bytes = 0;
};

// Copies the data folder `from` into the new folder `to`, which must not exist yet; the copy
// is built in "<to>.partial" and renamed to `to` when whole (removed when the copy fails), so a
// folder named `to` is always a finished copy. Needs no lock of the running server: every data file
// is only ever replaced whole (so an open file is one complete version) except the journal, which
// is copied up to its last whole line. Files are taken in the order that keeps what they refer to:
// attachments before and again after the clients file, the clients file before the staff file and
// the journal. Temporary files of writes in flight are left out. Fault::badInput when `from` is not
// a folder or `to` (or its partial folder) already exists, Fault::storage on a failed read or
// write.
Status copyDataFolder(const std::string& from, const std::string& to, CopyCount* count = nullptr);

// The part of an append-only file that ends with its last newline.
std::string wholeLines(std::string text);

}  // namespace kr
