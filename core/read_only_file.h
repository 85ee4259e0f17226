// A regular file opened for reading at any offset, from several threads at once; closed with
// the object. One implementation per system (read_only_file_linux.cpp, _windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kr {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // `missing` also for what is not a regular file (a folder, a pipe); `failed` with the
  // system's text in `err` for anything else.
  enum class Open { ok, missing, failed };
  Open open(const std::string& path, std::string* err = nullptr);

  // As when opened.
  uint64_t size() const { return size_; }
  int64_t modifiedSec() const { return modified_; }

  // Up to n bytes from the offset: how many were read, 0 at the end, -1 on an error.
  int64_t readAt(uint64_t offset, char* buf, size_t n) const;
  // The system's text for the last failed read.
  std::string lastError() const;

 private:
  intptr_t handle_ = -1;
  uint64_t size_ = 0;
  int64_t modified_ = 0;
};

}  // namespace kr
