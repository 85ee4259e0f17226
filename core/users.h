// Staff accounts and the staff record: their fields and JSON forms. The look-ups in the
// loaded record are the store's (core/store.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/password.h"
#include "core/record_codec.h"

namespace kr {

// One staff account. Field order is the JSON key order.
struct User {
  std::string id;       // 10 hex digits, fixed at creation
  std::string name;     // single inner spaces, no outer ones, at most 40 characters
  std::string role;     // "admin" or "agent"
  std::string salt;     // 24 hex digits, new for every password set
  std::string hash;     // 64 hex digits
  int64_t created = 0;  // Unix milliseconds
  int64_t tgId = 0;     // linked Telegram chat; 0 when not linked
  std::string tgName;
  std::string lastDigest;  // YYYY-MM-DD of the last morning digest
  std::string avatar;      // "", "kalm" or an uploaded image id
  double salary = 0;
  std::string salCur;  // "$", "€", "₽" or "сум"; empty means "$"
};

// A pending Telegram link code.
struct TgLink {
  std::string userId;
  int64_t exp = 0;  // Unix seconds
};

// An open session. The staff file keeps it under the SHA-256 of its token (64 hex digits), so
// the file does not hold what signs a person in; the user id goes to "sessions", which every
// version reads, and the time of last use to "sessionUsed", which older versions skip.
struct Session {
  std::string userId;
  int64_t lastUse = 0;  // Unix milliseconds; 0 when the file did not say
};

// The staff record, stored as the staff file. Field order is the JSON key order.
struct UsersFile {
  std::vector<User> users;
  std::map<std::string, Session> sessions;  // token hash (or, from older files, token) -> session
  int64_t kpi = 0;                          // monthly plan in tours; 0 or less means 10
  std::optional<int64_t> share;             // absent means 30
  std::map<std::string, TgLink> links;      // link code -> pending link
  bool avaInit = false;
  std::optional<double> kpiPct;  // absent means 1
  std::string biz;               // "tour" or "visa"
};

inline constexpr const char* kRoleAdmin = "admin";
inline constexpr const char* kRoleAgent = "agent";

ojson encodeUser(const User& u);
User decodeUser(const json& j);
// One space per level, no newline at the end.
std::string encodeUsersFile(const UsersFile& f);
// False when the text is not a JSON object; fields of another type are left empty.
bool decodeUsersFile(std::string_view text, UsersFile* f);

// What replies carry for an account: never the salt, hash or chat id.
ojson publicView(const User& u);

// Inner runs of white space reduced to one space, none at the ends.
std::string normalizeName(std::string_view name);

// "", "kalm", or an attachment id of an image.
bool validAvatar(std::string_view avatar);

}  // namespace kr
