// Reading and writing whole data files.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kr {

// Reads the whole file; false (and `err` set) when it cannot be read.
bool readFile(const std::string& path, std::string* out, std::string* err = nullptr);

// Writes bytes to path + ".tmp", flushes it to disk, renames it over path and syncs the folder,
// so that a crash at any moment leaves either the old or the new content. Returns "" or the
// first error as the system's text.
std::string writeAtomic(const std::string& path, std::string_view bytes, mode_t perm = 0644);

}  // namespace kr
