// Password hashing and checking.
#pragma once

#include <string>
#include <string_view>

namespace kr {

struct User;

// SHA-256 of salt "|" password, then 60,000 rounds of SHA-256 over the digest and the salt;
// 64 lowercase hex digits.
std::string hashPass(std::string_view salt, std::string_view password);

// A new salt and its hash, made apart from any account so that callers can compute it without
// holding the store lock.
struct PassHash {
  std::string salt;
  std::string hash;
};
PassHash makePass(std::string_view password);

// A new salt and hash for the account.
void setPass(User* u, std::string_view password);
// Recomputes with the stored salt and compares in constant time.
bool checkPass(const User& u, std::string_view password);
// The work of checkPass for a name that matches no account, always false: the time of a
// refusal must not tell whether the name exists.
bool checkNoPass(std::string_view password);

}  // namespace kr
