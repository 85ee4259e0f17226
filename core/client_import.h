// Clients from a spreadsheet: which client field each column fills, guessed from its header,
// and what each row becomes against the clients already kept (a new card, an existing card with
// its empty fields filled, or nothing, with the reason).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/client_list.h"
#include "core/json.h"

namespace kr {

// The client keys a column may fill, in the order a page offers them.
inline constexpr std::string_view kImportKeys[] = {"name",  "phone",    "tg",   "tour",  "wish",
                                                   "price", "currency", "from", "to",    "status",
                                                   "agent", "source",   "tags", "notes", "remind"};

// The key each column of the header fills, "" for a column that fits none. Headers are read in
// Russian, Uzbek (Latin and Cyrillic) and English ("ФИО", "Telefon raqami", "Phone"). A key goes
// to the first column that fits it, except the name, notes and tags, which a table may spread
// over several columns ("Фамилия", "Имя") and which are then joined in order.
std::vector<std::string> guessImportColumns(const std::vector<std::string>& header);

// What a row whose person is already a client does.
enum class OnMatch {
  skip,       // nothing
  fillEmpty,  // the client's empty fields take the row's values
  add,        // a new card all the same
};

struct ImportOptions {
  std::vector<std::string> columns;  // the key each column fills, "" for none
  OnMatch onMatch = OnMatch::skip;
  bool visa = false;  // the cards are visa clients
  std::string by;     // who imports
  int64_t now = 0;    // Unix milliseconds
};

enum class RowOutcome { added, updated, skipped };

// A row that was not added: its line in the file (the header is line 1), what became of it,
// why, and the client it was matched with.
struct ImportRowNote {
  size_t line = 0;
  RowOutcome outcome = RowOutcome::skipped;
  std::string why;
  std::string clientId, clientName;
};

struct ImportPlan {
  std::vector<json> added;    // new cards, ids given
  std::vector<json> updated;  // existing cards with their empty fields filled
  // Per updated card (same order), the keys the import filled: what an undo takes back.
  std::vector<std::vector<std::string>> filledKeys;
  std::vector<ImportRowNote> notes;
  size_t skipped = 0;
};

// The rows after the header, read into cards and matched with `existing` and with the rows
// before them: the same phone (its last nine digits) or the same Telegram nick, or, for a row
// without either, the one client whose name has the same two or more words after
// transliteration. A value that does not fit its field (a date that is not one, an unknown
// status) is kept in the card's notes, so nothing in the file is lost.
ImportPlan planImport(const std::vector<std::vector<std::string>>& rows,
                      const ImportOptions& options, const ClientList& existing);

}  // namespace kr
