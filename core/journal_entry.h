// One entry of the activity journal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kr {

// One journal entry; field order is the JSON key order (t, u, a, k, id, n, d, sub).
struct LogEntry {
  int64_t t = 0;  // Unix milliseconds
  std::string user;
  std::string act;
  std::string kind;
  std::string id;    // omitted when empty
  std::string name;  // omitted when empty
  std::string text;
  std::string sub;  // omitted when empty
  // About money: not written to the file. Entries made now say so by their act (kMoneyAct);
  // reading a line sets it from the act, or for older lines from their money labels.
  bool money = false;
};

// The act of every entry about money (prices, salaries, fines, payments).
inline constexpr std::string_view kMoneyAct = "price";

}  // namespace kr
