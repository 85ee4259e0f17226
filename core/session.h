// Sign-in sessions and the last-seen table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/store.h"
#include "core/users.h"

namespace kr {

// The key a session is kept under: the SHA-256 of its token as 64 lowercase hex digits.
std::string sessionKey(std::string_view token);

// A new session for the account; returns the sign-in reply {token, user}. The caller saves
// the staff file (StaffChange).
ojson openSession(const User& u) REQUIRES(store().mu);

// The account of the token's session, or null: no such session, its account is gone, or it
// was unused for longer than settings().sessionDays (it ends here). Marks the session
// used; the staff file is written when the recorded use is a day old, so that the time an
// expiry counts from survives restarts.
User* sessionUser(std::string_view token) REQUIRES(store().mu);

// In memory only; the caller saves.
void endSession(std::string_view token) REQUIRES(store().mu);
void endSessionsOf(std::string_view userId) REQUIRES(store().mu);

// Brings the sessions of a staff file just read to the current form: a token that an older
// version kept in clear is replaced by its key, a session without a time of use counts as used
// `now`, a session unused too long is dropped. True when anything changed, so that the file is
// written again at once.
bool tidySessions(UsersFile* f, int64_t now);

}  // namespace kr
