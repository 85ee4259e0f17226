// Writing data files on Linux: write a temporary file, flush it, rename it over the old one and
// flush the folder.
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kr {
namespace {

std::string sysError() {
  return std::strerror(errno);
}

// One write may take fewer bytes than asked, so the rest goes out in the next round. On false,
// errno still holds the cause for the caller's message.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // Interrupted by a signal before any byte went out, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The rename changes the folder, which needs its own flush to survive a power cut. Failure goes
// unreported, as the new content is already in place.
void syncFolder(const std::string& path) {
  std::string dir = pathText(fsPath(path).parent_path());
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace {

Status storageFault(std::string text) {
  return Status::fail(Fault::storage, std::move(text));
}

}  // namespace

Status writeAtomic(const std::string& path, std::string_view bytes, mode_t perm) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
  if (fd < 0) return storageFault("open " + tmp + ": " + sysError());
  // A temporary file left by an earlier run keeps its old mode; set ours.
  ::fchmod(fd, perm);
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
    // The text is built before close and unlink, since either may change errno.
    std::string e = "write " + tmp + ": " + sysError();
    ::close(fd);
    ::unlink(tmp.c_str());
    return storageFault(e);
  }
  if (::close(fd) != 0) {
    std::string e = "close " + tmp + ": " + sysError();
    ::unlink(tmp.c_str());
    return storageFault(e);
  }
  // Comes only after the flush, or a crash could leave the name on content that never reached the
  // disk.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string e = "rename " + tmp + " " + path + ": " + sysError();
    ::unlink(tmp.c_str());
    return storageFault(e);
  }
  syncFolder(path);
  return Status::ok();
}

Status makeFolders(const std::string& path) {
  // The search starts at 1 so that a leading slash is no level of its own: "/a/b" gives "/a", then
  // the whole path once no slash is left.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string level = path.substr(0, slash);
    if (::mkdir(level.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
      return storageFault("mkdir " + level + ": " + sysError());
    }
    if (slash == std::string::npos) return Status::ok();
  }
}

void makePrivate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  // Keeps the owner's bits only: 0644 becomes 0600, 0755 becomes 0700.
  if (st.st_mode & 077) ::chmod(path.c_str(), st.st_mode & 0700);
}

int64_t appendToFile(const std::string& path, std::string_view bytes, mode_t perm) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, perm);
  if (fd < 0) return -1;
  // A short count is returned as it is; a second write could land after another writer's bytes.
  ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  return n;
}

}  // namespace kr
