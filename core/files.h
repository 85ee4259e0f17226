// Reading and writing whole data files.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/status.h"

namespace kr {

inline constexpr mode_t kPrivateFile = 0600;
inline constexpr mode_t kPrivateFolder = 0700;

// File names are UTF-8 throughout the program. A std::filesystem path made from a plain string
// would read it in the ANSI code page on Windows; these keep the names as they are everywhere.
inline std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string pathText(const std::filesystem::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// Reads the whole file; false (and `err` set) when it cannot be read.
bool readFile(const std::string& path, std::string* out, std::string* err = nullptr);

// Writes bytes to path + ".tmp", flushes it to disk, renames it over path and syncs the folder,
// so that a crash at any moment leaves either the old or the new content. Returns "" or the
// first error (Fault::storage, the system's text). Data files hold client documents and
// sign-in secrets, so by default only the owner may read them, whatever the umask.
Status writeAtomic(const std::string& path, std::string_view bytes, mode_t perm = kPrivateFile);

// Appends the bytes with one write, so that appends from several writers never interleave.
// The number of bytes written; -1 when the file cannot be opened or written.
int64_t appendToFile(const std::string& path, std::string_view bytes, mode_t perm = kPrivateFile);
// Removes a file; false when it was not there or could not be removed.
bool removeFile(const std::string& path);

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
