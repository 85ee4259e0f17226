#include "core/users.h"

#include "core/crypto.h"
#include "core/json_parse.h"
#include "core/password.h"
#include "core/patterns.h"
#include "core/record_codec.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tz.h"

namespace kr {
namespace {

// Our own file, read by older and newer versions: a value of another type leaves its field
// empty, and numbers written as fractions are cut to whole ones.
constexpr Omit kOmit = Omit::whenEmpty;
constexpr Wrong kIgnore = Wrong::ignore;
constexpr Num kLoose = Num::loose;

const Field<User> kUserFields[] = {
    {"id", &User::ID},
    {"name", &User::Name},
    {"role", &User::Role},
    {"salt", &User::Salt},
    {"hash", &User::Hash},
    {"created", &User::Created, Omit::never, kIgnore, kLoose},
    {"tgId", &User::TgID, kOmit, kIgnore, kLoose},
    {"tgName", &User::TgName, kOmit},
    {"lastDigest", &User::LastDigest, kOmit},
    {"avatar", &User::Avatar, kOmit},
    {"salary", &User::Salary, kOmit, kIgnore, kLoose},
    {"salaryCur", &User::SalCur, kOmit},
};

const Field<tgLink> kLinkFields[] = {
    {"userId", &tgLink::UserID},
    {"exp", &tgLink::Exp, Omit::never, kIgnore, kLoose},
};

bool encodeUsers(const usersFile& f, ojson* out) {
  *out = ojson::array();
  for (const User& u : f.Users) out->push_back(encodeUser(u));
  return true;
}

bool decodeUsers(const json& v, usersFile* f) {
  if (!v.is_array()) return false;
  for (const json& u : v) f->Users.push_back(decodeUser(u));
  return true;
}

bool encodeSessions(const usersFile& f, ojson* out) {
  *out = ojson::object();
  for (const auto& [key, s] : f.Sessions) (*out)[key] = s.UserID;
  return true;
}

bool decodeSessions(const json& v, usersFile* f) {
  if (!v.is_object()) return false;
  for (const auto& [key, id] : v.items()) {
    if (id.is_string()) f->Sessions[key].UserID = id.get<std::string>();
  }
  return true;
}

bool encodeLinks(const usersFile& f, ojson* out) {
  if (f.Links.empty()) return false;
  *out = ojson::object();
  for (const auto& [code, l] : f.Links) (*out)[code] = encodeRecord(kLinkFields, l);
  return true;
}

bool decodeLinks(const json& v, usersFile* f) {
  if (!v.is_object()) return false;
  for (const auto& [code, l] : v.items()) {
    if (!l.is_object()) continue;
    tgLink link;
    decodeRecord(kLinkFields, l, &link);
    f->Links[code] = link;
  }
  return true;
}

// Older versions skip this key; it follows "sessions" so that decoding finds the sessions.
bool encodeSessionUsed(const usersFile& f, ojson* out) {
  *out = ojson::object();
  for (const auto& [key, s] : f.Sessions) {
    if (s.LastUse != 0) (*out)[key] = s.LastUse;
  }
  return !out->empty();
}

bool decodeSessionUsed(const json& v, usersFile* f) {
  if (!v.is_object()) return false;
  for (const auto& [key, at] : v.items()) {
    auto s = f->Sessions.find(key);
    if (s != f->Sessions.end() && at.is_number_integer()) s->second.LastUse = at.get<int64_t>();
  }
  return true;
}

const Field<usersFile> kUsersFileFields[] = {
    {"users", Custom<usersFile>{encodeUsers, decodeUsers}},
    {"sessions", Custom<usersFile>{encodeSessions, decodeSessions}},
    {"kpi", &usersFile::KPI, Omit::never, kIgnore, kLoose},
    {"share", &usersFile::Share, kOmit, kIgnore, kLoose},
    {"links", Custom<usersFile>{encodeLinks, decodeLinks}},
    {"avaInit", &usersFile::AvaInit, kOmit},
    {"kpiPct", &usersFile::KpiPct, kOmit, kIgnore, kLoose},
    {"biz", &usersFile::Biz, kOmit},
    {"sessionUsed", Custom<usersFile>{encodeSessionUsed, decodeSessionUsed}},
};

}  // namespace

ojson encodeUser(const User& u) {
  return encodeRecord(kUserFields, u);
}

User decodeUser(const json& j) {
  User u;
  decodeRecord(kUserFields, j, &u);
  return u;
}

std::string encodeUsersFile(const usersFile& f) {
  return encodeRecord(kUsersFileFields, f).dump(1, ' ', false, json::error_handler_t::replace);
}

bool decodeUsersFile(std::string_view text, usersFile* f) {
  json j = parseJSON(text);
  if (j.is_discarded() || !j.is_object()) return false;
  *f = usersFile{};
  decodeRecord(kUsersFileFields, j, f);
  return true;
}

ojson publicView(const User& u) {
  ojson j;
  j["id"] = u.ID;
  j["name"] = u.Name;
  j["role"] = u.Role;
  j["created"] = u.Created;
  j["tgLinked"] = u.TgID != 0;
  j["tgName"] = u.TgName;
  j["avatar"] = u.Avatar;
  j["salary"] = plainNumber(u.Salary);
  j["salaryCur"] = u.SalCur.empty() ? "$" : u.SalCur;
  return j;
}

std::string normalizeName(std::string_view name) {
  return collapseSpaces(name);
}

Status newUser(std::string_view name, std::string_view password, std::string_view role, User* out) {
  Status st = newUser(name, password, role, PassHash{}, out);
  if (st.isOk()) setPass(out, password);
  return st;
}

Status newUser(std::string_view name, std::string_view password, std::string_view role,
               PassHash pass, User* out) {
  std::string n = normalizeName(name);
  const char* e = nullptr;
  if (n.empty()) {
    e = "Укажите имя";
  } else if (charCount(n) > 40) {
    e = "Слишком длинное имя";
  } else if (findUserByName(n)) {
    e = "Сотрудник с таким именем уже есть";
  } else if (charCount(password) < 4) {
    e = "Пароль должен быть не короче 4 символов";
  }
  if (e) return Status::fail(Fault::badInput, e);
  User u;
  u.ID = randHex(5);
  u.Name = n;
  u.Role = std::string(role);
  u.Created = nowMs();
  u.Salt = std::move(pass.Salt);
  u.Hash = std::move(pass.Hash);
  *out = std::move(u);
  return Status::ok();
}

User* findUser(std::string_view id) {
  if (id.empty()) return nullptr;
  for (User& u : store().staff.Users) {
    if (u.ID == id) return &u;
  }
  return nullptr;
}

User* findUserByName(std::string_view name) {
  std::string want = toLower(normalizeName(name));
  for (User& u : store().staff.Users) {
    if (toLower(u.Name) == want) return &u;
  }
  return nullptr;
}

bool validAvatar(std::string_view avatar) {
  if (avatar.empty() || avatar == "kalm") return true;
  if (!isFileId(avatar)) return false;
  for (std::string_view ext : {".jpg", ".png", ".webp", ".gif"}) {
    if (avatar.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace kr
