/*
 * Starts a sign-in session: stores a random token for the account, calls saveUsers and returns the
 * reply.
 */
#include "server/session.h"

#include "server/crypto.h"
#include "server/store.h"

namespace kr {

std::map<std::string, Seen> lastSeen;

ojson startSession(const User& u) {
  std::string token = randHex(24);
  staff.Sessions[token] = u.ID;
  saveUsers();
  ojson reply;
  reply["token"] = token;
  reply["user"] = publicView(u);
  return reply;
}

}  // namespace kr
