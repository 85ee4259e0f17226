// Two cards of one person made one: the card kept takes what the dropped card adds. Not the
// three-way merge of a save (client_merge.h), which joins two versions of one card.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/json.h"

namespace kr {

// Which card's value a field both cards fill differently takes.
enum class Side { kept, dropped };

struct DuplicateMerge {
  json client;                         // the surviving card; null while conflicts remain
  std::vector<std::string> conflicts;  // keys filled differently with no choice given, sorted
};

// The kept card with every field of the dropped one that it lacks (a missing key, null, "",
// [] and false count as empty). A field both fill differently takes the side `choose` names for
// it; without a choice it is a conflict and nothing is merged. Notes are joined, as are hashtags,
// merged lead ids and every list (files, extras); the card's own keys (id, creation, version,
// last change) stay the kept card's. Telegram's link and subscription stay on the kept card, or
// come from the dropped one when the kept card has none. Nothing is lost: a value a choice
// drops, and a second Telegram chat, are written into the notes.
DuplicateMerge mergeDuplicate(const json& kept, const json& dropped,
                              const std::map<std::string, Side>& choose);

}  // namespace kr
