// Reading and writing whole data files.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace kr {

// Reads the whole file; false (and `err` set) when it cannot be read.
bool readFile(const std::string& path, std::string* out, std::string* err = nullptr);

// Writes bytes to path + ".tmp", flushes it to disk, renames it over path and syncs the folder,
// so that a crash at any moment leaves either the old or the new content. Returns "" or the
// first error as the system's text.
std::string writeAtomic(const std::string& path, std::string_view bytes, mode_t perm = 0644);

// A data file that exists but does not decode is renamed to "<path>.broken-YYYYMMDD-HHMMSS"
// (local time) before the caller starts over empty, so the next save cannot destroy what may
// still be recovered by hand. Logs one line: `what` followed by where the file went, then
// `consequence` ("; список клиентов пуст").
void keepUnreadable(const std::string& path, const std::string& what,
                    const std::string& consequence = "");

}  // namespace kr
