// One entry of the activity journal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  // About money: not written to the file. Entries made now say so by their act (kMoneyAct);
  // reading a line sets it from the act, or for older lines from their money labels.
  bool Money = false;
};

// The act of every entry about money (prices, salaries, fines, payments).
inline constexpr std::string_view kMoneyAct = "price";

}  // namespace kr
