// Reading and writing whole data files.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

#include "core/status.h"

namespace kr {

inline constexpr mode_t kPrivateFile = 0600;
inline constexpr mode_t kPrivateFolder = 0700;

// Reads the whole file; false (and `err` set) when it cannot be read.
bool readFile(const std::string& path, std::string* out, std::string* err = nullptr);

// Writes bytes to path + ".tmp", flushes it to disk, renames it over path and syncs the folder,
// so that a crash at any moment leaves either the old or the new content. Returns "" or the
// first error (Fault::storage, the system's text). Data files hold client documents and
// sign-in secrets, so by default only the owner may read them, whatever the umask.
Status writeAtomic(const std::string& path, std::string_view bytes, mode_t perm = kPrivateFile);

// Creates each missing level of the folder, top down, as kPrivateFolder; a failure carries the
// system's text. Folders that already exist keep their mode.
Status makeFolders(const std::string& path);
// Takes group and other access away from a data file or folder an older version made readable
// to everyone; a missing path is left alone.
void makePrivate(const std::string& path);

// A data file that exists but does not decode is renamed to "<path>.broken-YYYYMMDD-HHMMSS"
// (local time) before the caller starts over empty, so the next save cannot destroy what may
// still be recovered by hand. Logs one line: `what` followed by where the file went, then
// `consequence` ("; список клиентов пуст").
void keepUnreadable(const std::string& path, const std::string& what,
                    const std::string& consequence = "");

}  // namespace kr
