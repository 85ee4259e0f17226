/*
 * Writes the day's copy, then trims the folder to the newest ones. A failed write is only logged,
 * and the trimming still runs.
 */
#include "core/backup.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/datadir.h"
#include "core/files.h"
#include "core/log.h"
#include "core/tz.h"

namespace kr {

namespace fs = std::filesystem;

namespace {

bool isBackupName(const std::string& name) {
  return name.starts_with("копия ") && name.ends_with(".json");
}

void pruneBackups(const fs::path& folder) {
  std::vector<std::string> names;
  // With an error code, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string name = pathText(e.path().filename());
    if (isBackupName(name)) names.push_back(name);
  }
  // Year, month and day stand in that order in the names, so text order is date order.
  std::sort(names.begin(), names.end());
  // With 62 names, indexes 0 and 1 go. Adding on the left avoids the unsigned wrap of `size() -
  // kBackupKeep` when there are fewer.
  for (size_t i = 0; i + kBackupKeep < names.size(); i++) fs::remove(folder / fsPath(names[i]), ec);
}

}  // namespace

void dailyBackup(std::string_view bytes) {
  fs::path folder = fsPath(dataPath(kBackupFolder));
  // Through a temporary file too: a crash while copying must not leave today's copy broken.
  logIfFailed(
      writeAtomic(pathText(folder / fsPath("копия " + localDate(nowMs()) + ".json")), bytes),
      "Копия данных не записана");
  pruneBackups(folder);
}

}  // namespace kr
