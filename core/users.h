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
  std::string ID;       // 10 hex digits, fixed at creation
  std::string Name;     // single inner spaces, no outer ones, at most 40 characters
  std::string Role;     // "admin" or "agent"
  std::string Salt;     // 24 hex digits, new for every password set
  std::string Hash;     // 64 hex digits
  int64_t Created = 0;  // Unix milliseconds
  int64_t TgID = 0;     // linked Telegram chat; 0 when not linked
  std::string TgName;
  std::string LastDigest;  // YYYY-MM-DD of the last morning digest
  std::string Avatar;      // "", "kalm" or an uploaded image id
  double Salary = 0;
  std::string SalCur;  // "$", "€", "₽" or "сум"; empty means "$"
};

// A pending Telegram link code.
struct tgLink {
  std::string UserID;
  int64_t Exp = 0;  // Unix seconds
};

// An open session. The staff file keeps it under the SHA-256 of its token (64 hex digits), so
// the file does not hold what signs a person in; the user id goes to "sessions", which every
// version reads, and the time of last use to "sessionUsed", which older versions skip.
struct Session {
  std::string UserID;
  int64_t LastUse = 0;  // Unix milliseconds; 0 when the file did not say
};

// The staff record, stored as the staff file. Field order is the JSON key order.
struct usersFile {
  std::vector<User> Users;
  std::map<std::string, Session> Sessions;  // token hash (or, from older files, token) -> session
  int64_t KPI = 0;                          // monthly plan in tours; 0 or less means 10
  std::optional<int64_t> Share;             // absent means 30
  std::map<std::string, tgLink> Links;      // link code -> pending link
  bool AvaInit = false;
  std::optional<double> KpiPct;  // absent means 1
  std::string Biz;               // "tour" or "visa"
};

inline constexpr const char* kRoleAdmin = "admin";
inline constexpr const char* kRoleAgent = "agent";

ojson encodeUser(const User& u);
User decodeUser(const json& j);
// One space per level, no newline at the end.
std::string encodeUsersFile(const usersFile& f);
// False when the text is not a JSON object; fields of another type are left empty.
bool decodeUsersFile(std::string_view text, usersFile* f);

// What replies carry for an account: never the salt, hash or chat id.
ojson publicView(const User& u);

// Inner runs of white space reduced to one space, none at the ends.
std::string normalizeName(std::string_view name);

// "", "kalm", or an attachment id of an image.
bool validAvatar(std::string_view avatar);

}  // namespace kr
