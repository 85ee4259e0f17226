#include "core/datadir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"

namespace kr {

std::string dataDir;

namespace fs = std::filesystem;

std::string chooseDataDir(const std::string& exeDir, const std::string& configDir) {
  std::string probe = (fs::path(exeDir) / ".test-write").string();
  std::string dir = (fs::path(configDir) / "Лавента").string();
  int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    dir = exeDir;
  }
  // Going on: the failure shows again when a file cannot be written.
  logIfFailed(makeFolders(dir), "Папка данных не создана");
  return dir;
}

std::string exeFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
}

void setupDataDir() {
  dataDir = chooseDataDir(exeFolder(), settings().configHome);
}

std::string dataPath(std::string_view name) {
  return (fs::path(dataDir) / name).string();
}

}  // namespace kr
