/*
 * Picks the folder that holds the program's data and builds paths inside it. setupDataDir has to
 * run before dataPath is used, since dataDir is empty until then and names would resolve against
 * the working directory.
 */
#include "core/datadir.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"

namespace kr {

std::string dataDir;

namespace fs = std::filesystem;

std::string chooseDataDir(const std::string& exeDir, const std::string& configDir) {
  std::string probe = pathText(fsPath(exeDir) / ".test-write");
  std::string dir = pathText(fsPath(configDir) / fsPath("Лавента"));
  // Appending nothing still has to open the file, which shows whether the program's own folder is
  // writable.
  if (appendToFile(probe, "") == 0) {
    removeFile(probe);
    dir = exeDir;
  }
  // Going on: the failure shows again when a file cannot be written.
  logIfFailed(makeFolders(dir), "Папка данных не создана");
  return dir;
}

std::string exeFolder() {
  std::error_code ec;
#ifdef _WIN32
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // A result as long as the buffer means the path was cut short.
  if (n == 0 || n >= buf.size()) return pathText(fs::current_path(ec));
  buf.resize(n);
  fs::path exe(buf);
#else
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return pathText(fs::current_path(ec));
#endif
  return pathText(exe.parent_path());
}

void setupDataDir() {
  dataDir = chooseDataDir(exeFolder(), settings().configHome);
}

std::string dataPath(std::string_view name) {
  return pathText(fsPath(dataDir) / fsPath(name));
}

}  // namespace kr
