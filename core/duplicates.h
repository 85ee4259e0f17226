// The duplicate finder: cards of the client list that are likely one person, found by phone,
// Telegram and name across spellings.
#pragma once

#include <string>
#include <vector>

#include "core/client_list.h"

namespace kr {

// What the cards of a group share, as bits.
enum DuplicateWhy : unsigned {
  kSameName = 1,
  kSamePhone = 2,
  kSameTelegram = 4,
};

struct DuplicateGroup {
  std::vector<std::string> ids;  // in list order, at least two
  unsigned why = 0;              // DuplicateWhy bits of every link in the group
};

// Groups of cards of the same section (tours, visas) linked by the same phone key, the same
// Telegram chat or nick, or names that match (namesMatch) with two or more words on each side;
// a card linked for several reasons to several others is in one group with them all. Groups in
// the order of their first card. Reads single keys of each card, never parses one, and pairs
// cards only within buckets of shared keys, so the work grows with the list, not its square.
std::vector<DuplicateGroup> findDuplicates(const ClientList& list);

// "имя", "телефон", "имя и телефон", "Telegram", …: the reason as the page shows it.
std::string duplicateReason(unsigned why);

}  // namespace kr
