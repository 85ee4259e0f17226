// One entry of the activity journal.
#pragma once

#include <cstdint>
#include <string>

namespace kr {

// One journal entry; field order is the JSON key order (t, u, a, k, id, n, d, sub).
struct LogEntry {
  int64_t T = 0;  // Unix milliseconds
  std::string User;
  std::string Act;
  std::string Kind;
  std::string ID;    // omitted when empty
  std::string Name;  // omitted when empty
  std::string Text;
  std::string Sub;  // omitted when empty
};

}  // namespace kr
