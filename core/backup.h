// The daily backup copies of the clients file.
#pragma once

#include <string_view>

namespace kr {

inline constexpr const char* kBackupFolder = "Резервные копии";
inline constexpr size_t kBackupKeep = 60;

// Writes "копия YYYY-MM-DD.json" (the computer's local date) in the backup folder, replacing
// that day's earlier copy, and deletes the oldest copies beyond 60. Errors are ignored.
void dailyBackup(std::string_view bytes);

}  // namespace kr
