// Sign-in sessions and the last-seen table.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "server/reply.h"
#include "server/users.h"

namespace kr {

// Where and when an account last made a signed-in call; memory only.
struct Seen {
  std::string IP;  // the caller's address, or "этот компьютер"
  int64_t At = 0;  // Unix milliseconds
};

// Guarded by storeMu: user id -> last signed-in call.
extern std::map<std::string, Seen> lastSeen;

// A new session for the account: the sign-in reply {token, user}. Saves the staff file.
// Requires: storeMu held.
ojson startSession(const User& u);

}  // namespace kr
