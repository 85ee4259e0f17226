/*
 * Reads go by explicit offset and leave no shared file position behind, which lets several threads
 * use one open object.
 */
#include "core/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kr {

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

ReadOnlyFile::Open ReadOnlyFile::open(const std::string& path, std::string* err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block us
  if (fd < 0) {
    // Kept before strerror, which may itself change errno; the choice below needs the original
    // code.
    int e = errno;
    if (err) *err = std::strerror(e);
    return e == ENOENT || e == ENOTDIR ? Open::missing : Open::failed;
  }
  struct stat st {};
  // The check is on the opened descriptor, so the path cannot be swapped between check and use.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (err) *err = std::strerror(ENOENT);
    return Open::missing;
  }
  handle_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  modified_ = st.st_mtim.tv_sec;
  return Open::ok;
}

int64_t ReadOnlyFile::readAt(uint64_t offset, char* buf, size_t n) const {
  for (;;) {
    ssize_t got = ::pread(static_cast<int>(handle_), buf, n, static_cast<off_t>(offset));
    // A signal arriving before any data is no failure; the same read is repeated.
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

std::string ReadOnlyFile::lastError() const {
  return std::strerror(errno);
}

}  // namespace kr
