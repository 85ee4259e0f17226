// Telling linked staff what concerns them: notices to staff, hand-over and sale notices after a
// client is saved, and whose a client is. The notifiers only read the store under their
// caller's lock and send from tasks of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/store.h"
#include "core/users.h"

namespace kr {

// Sends the text (HTML, with the CRM button) to every linked staff account whose id is not
// `except` and, when `role` is not empty, whose role is `role`. Nothing while no bot is
// connected.
void notifyStaff(const std::string& text, const std::string& except, const std::string& role)
    REQUIRES(store().mu);

// After a client save (old is null for a new client): the hand-over notice to the new owner and
// the sale, document, visa and feedback notices to the heads other than the actor.
void notifyChange(const json* old, const json& now, const User& actor) REQUIRES(store().mu);

// The responsible person's chat (owner, else agent, else creator, when linked), then every
// linked head, without repeats.
std::vector<int64_t> staffFor(const json& client) REQUIRES(store().mu);

// Whether the client belongs to the staff member of that name. The digest hands it only the keys
// it lists (kDigestKeys): a key read here belongs there too.
bool isMine(const json& client, const std::string& name);

}  // namespace kr
