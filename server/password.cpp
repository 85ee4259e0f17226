/*
 * Derives and checks salted password hashes. setPass stores a fresh salt with its hash, and
 * checkPass repeats the derivation with that salt.
 */
#include "server/password.h"

#include "server/crypto.h"
#include "server/users.h"

namespace kr {

std::string hashPass(std::string_view salt, std::string_view password) {
  std::string buf;
  buf.reserve(salt.size() + 1 + password.size());
  buf.append(salt).append("|").append(password);
  std::string h = sha256(buf);
  // With the first digest this makes 60001 rounds. Changing the count or the order of the parts
  // invalidates every stored hash.
  for (int i = 0; i < 60000; i++) {
    buf.assign(h).append(salt);
    h = sha256(buf);
  }
  return toHex(h);
}

void setPass(User* u, std::string_view password) {
  u->Salt = randHex(12);
  u->Hash = hashPass(u->Salt, password);
}

bool checkPass(const User& u, std::string_view password) {
  return equalConstantTime(hashPass(u.Salt, password), u.Hash);
}

}  // namespace kr
