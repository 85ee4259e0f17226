/*
 * Derives salted, iterated SHA-256 hashes for accounts and checks passwords against them. Setting
 * and checking both go through hashPass, so a change to its rounds or byte order would make every
 * stored hash stop matching.
 */
#include "core/password.h"

#include "core/crypto.h"
#include "core/users.h"

namespace kr {
namespace {

// Shaped like a real salt and hash; no password hashes to this.
constexpr std::string_view kNoSalt = "000000000000000000000000";
constexpr std::string_view kNoHash =
    "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace

std::string hashPass(std::string_view salt, std::string_view password) {
  std::string buf;
  buf.reserve(salt.size() + 1 + password.size());
  buf.append(salt).append("|").append(password);
  std::string h = sha256(buf);
  for (int i = 0; i < 60000; i++) {
    // From here the digest comes before the salt, and it is the raw digest; hex is made once,
    // after the last round.
    buf.assign(h).append(salt);
    h = sha256(buf);
  }
  return toHex(h);
}

PassHash makePass(std::string_view password) {
  PassHash p;
  p.salt = randHex(12);
  p.hash = hashPass(p.salt, password);
  return p;
}

void setPass(User* u, std::string_view password) {
  PassHash p = makePass(password);
  u->salt = std::move(p.salt);
  u->hash = std::move(p.hash);
}

bool checkPass(const User& u, std::string_view password) {
  return equalConstantTime(hashPass(u.salt, password), u.hash);
}

bool checkNoPass(std::string_view password) {
  // The result is dropped on purpose: the call is made for its time.
  equalConstantTime(hashPass(kNoSalt, password), kNoHash);
  return false;
}

}  // namespace kr
