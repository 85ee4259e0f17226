// The three-way merge of a client saved from an older copy with the client as stored.
#pragma once

#include <string>
#include <vector>

#include "core/json.h"

namespace kr {

struct ClientMerge {
  json client;                         // the stored record with the save's own changes
  std::vector<std::string> conflicts;  // keys both sides changed to different values, sorted
};

// `mine` is the saved record, `base` the version it was made from (null when that version is
// no longer known: then every key where `mine` differs from `stored` is a conflict). Keys only
// `mine` changed take its value, keys only the stored side changed keep theirs. The keys the
// server keeps itself (id, creation, Telegram, version, last change) are never merged. A
// missing key, null, "" and [] count as the same value.
ClientMerge mergeClient(const json& stored, const json* base, const json& mine);

// The version of a stored client; 0 for one that has none (loaded from an older file, imported).
int64_t clientVer(const json& client);

}  // namespace kr
