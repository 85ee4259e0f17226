// The activity journal: who did what and when, as an append-only file of JSON lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal_entry.h"
#include "core/json.h"
#include "core/store.h"
#include "core/users.h"

namespace kr {

inline constexpr const char* kJournalFile = "Лавента - журнал.jsonl";

// Loads the journal file the first time; later calls do nothing.
void loadLog() REQUIRES(store().mu);
// Appends one entry in memory and to the file; a time of 0 means now; the act kMoneyAct marks it
// as about money.
void addLog(LogEntry e) REQUIRES(store().mu);
// Journals a client created (old null) or changed, field by field.
void logClient(const json* old, const json& client, const User& user) REQUIRES(store().mu);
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
// Lower-cased `n + " " + d + " " + u` of every entry, index for index with the store's `journal`;
// built when a text query first needs it and extended as the journal grows through addLog.
const std::vector<std::string>& logSearchTexts() REQUIRES(store().mu);

}  // namespace kr
