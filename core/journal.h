// The activity journal: who did what and when, as an append-only file of JSON lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/users.h"

namespace kr {

inline constexpr const char* kJournalFile = "Лавента - журнал.jsonl";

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

// Guarded by storeMu: every entry in file order, oldest first.
extern std::vector<LogEntry> journal;

// Loads the journal file the first time; later calls do nothing. Requires: storeMu held.
void loadLog();
// Forgets the in-memory journal so that the next use reads the file again, for a data folder
// that changed under the process (tests). Requires: storeMu held.
void unloadLog();
// Appends one entry in memory and to the file; a time of 0 means now; the act kMoneyAct marks it
// as about money. Requires: storeMu held.
void addLog(LogEntry e);
// Journals a client created (old null) or changed, field by field. Requires: storeMu held.
void logClient(const json* old, const json& client, const User& user);
// A client value prepared for a journal text: dates as DD.MM.YYYY, "—" for empty, one line,
// at most 60 characters.
std::string shortValue(const json& v);
// The entry is about money.
bool isMoneyLog(const LogEntry& e);

// The JSON form of an entry, in the file and in replies: keys in field order, empty `id`, `n`
// and `sub` left out.
ojson encodeLog(const LogEntry& e);
// One file line as an entry; false when it is not a JSON object of the entry's fields with
// their types, or its `t` is below 1.
bool decodeLog(std::string_view line, LogEntry* e);
// Lower-cased `n + " " + d + " " + u` of every entry, index for index with `journal`; built
// when a text query first needs it and extended as the journal grows through addLog.
// Requires: storeMu held.
const std::vector<std::string>& logSearchTexts();

}  // namespace kr
