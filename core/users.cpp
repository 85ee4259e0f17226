/*
 * Turns staff accounts and the staff record into JSON and back, makes new accounts and looks
 * accounts up. One field table per struct serves both directions, and members whose JSON shape
 * differs from the struct go through a pair of custom functions. Look-ups read the loaded record
 * in store().staff, which the name check of newUser also uses. newUser only fills in *out; adding
 * the account to the record is left to the caller.
 */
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

// This is the stored form, salt and hash included, so encodeUser must not feed a reply; publicView
// is for that.
const Field<User> kUserFields[] = {
    {"id", &User::id},
    {"name", &User::name},
    {"role", &User::role},
    {"salt", &User::salt},
    {"hash", &User::hash},
    {"created", &User::created, Omit::never, kIgnore, kLoose},
    {"tgId", &User::tgId, kOmit, kIgnore, kLoose},
    {"tgName", &User::tgName, kOmit},
    {"lastDigest", &User::lastDigest, kOmit},
    {"avatar", &User::avatar, kOmit},
    {"salary", &User::salary, kOmit, kIgnore, kLoose},
    {"salaryCur", &User::salCur, kOmit},
};

const Field<TgLink> kLinkFields[] = {
    {"userId", &TgLink::userId},
    {"exp", &TgLink::exp, Omit::never, kIgnore, kLoose},
};

bool encodeUsers(const UsersFile& f, ojson* out) {
  *out = ojson::array();
  for (const User& u : f.users) out->push_back(encodeUser(u));
  return true;
}

// Appends, so it counts on an empty record, which decodeUsersFile provides. An element that is not
// an object still becomes an account with empty fields.
bool decodeUsers(const json& v, UsersFile* f) {
  if (!v.is_array()) return false;
  for (const json& u : v) f->users.push_back(decodeUser(u));
  return true;
}

bool encodeSessions(const UsersFile& f, ojson* out) {
  *out = ojson::object();
  for (const auto& [key, s] : f.sessions) (*out)[key] = s.userId;
  return true;
}

bool decodeSessions(const json& v, UsersFile* f) {
  if (!v.is_object()) return false;
  for (const auto& [key, id] : v.items()) {
    // The session starts with lastUse 0 and gets its time later from decodeSessionUsed.
    if (id.is_string()) f->sessions[key].userId = id.get<std::string>();
  }
  return true;
}

bool encodeLinks(const UsersFile& f, ojson* out) {
  // False leaves "links" out of the file.
  if (f.links.empty()) return false;
  *out = ojson::object();
  for (const auto& [code, l] : f.links) (*out)[code] = encodeRecord(kLinkFields, l);
  return true;
}

bool decodeLinks(const json& v, UsersFile* f) {
  if (!v.is_object()) return false;
  for (const auto& [code, l] : v.items()) {
    // A pending link that is no object is skipped whole, while one with a missing field is kept
    // with that field's default.
    if (!l.is_object()) continue;
    TgLink link;
    decodeRecord(kLinkFields, l, &link);
    f->links[code] = link;
  }
  return true;
}

// Older versions skip this key; it follows "sessions" so that decoding finds the sessions.
bool encodeSessionUsed(const UsersFile& f, ojson* out) {
  *out = ojson::object();
  for (const auto& [key, s] : f.sessions) {
    if (s.lastUse != 0) (*out)[key] = s.lastUse;
  }
  return !out->empty();
}

bool decodeSessionUsed(const json& v, UsersFile* f) {
  if (!v.is_object()) return false;
  for (const auto& [key, at] : v.items()) {
    auto s = f->sessions.find(key);
    // A time without a session creates nothing, and a fraction such as 5.5 is passed over, leaving
    // lastUse at 0.
    if (s != f->sessions.end() && at.is_number_integer()) s->second.lastUse = at.get<int64_t>();
  }
  return true;
}

const Field<UsersFile> kUsersFileFields[] = {
    {"users", Custom<UsersFile>{encodeUsers, decodeUsers}},
    {"sessions", Custom<UsersFile>{encodeSessions, decodeSessions}},
    {"kpi", &UsersFile::kpi, Omit::never, kIgnore, kLoose},
    {"share", &UsersFile::share, kOmit, kIgnore, kLoose},
    {"links", Custom<UsersFile>{encodeLinks, decodeLinks}},
    {"avaInit", &UsersFile::avaInit, kOmit},
    {"kpiPct", &UsersFile::kpiPct, kOmit, kIgnore, kLoose},
    {"biz", &UsersFile::biz, kOmit},
    {"sessionUsed", Custom<UsersFile>{encodeSessionUsed, decodeSessionUsed}},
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

std::string encodeUsersFile(const UsersFile& f) {
  // Invalid UTF-8 in a name is written as U+FFFD; with the default handler dump would throw and
  // nothing would be saved.
  return encodeRecord(kUsersFileFields, f).dump(1, ' ', false, json::error_handler_t::replace);
}

bool decodeUsersFile(std::string_view text, UsersFile* f) {
  json j = parseJSON(text);
  // Checked before the reset, so a text that is refused leaves *f as it was. The reset is needed
  // because the decoders add to what is there.
  if (j.is_discarded() || !j.is_object()) return false;
  *f = UsersFile{};
  decodeRecord(kUsersFileFields, j, f);
  return true;
}

ojson publicView(const User& u) {
  ojson j;
  j["id"] = u.id;
  j["name"] = u.name;
  j["role"] = u.role;
  j["created"] = u.created;
  j["tgLinked"] = u.tgId != 0;
  j["tgName"] = u.tgName;
  j["avatar"] = u.avatar;
  j["salary"] = plainNumber(u.salary);
  j["salaryCur"] = u.salCur.empty() ? "$" : u.salCur;
  return j;
}

std::string normalizeName(std::string_view name) {
  return collapseSpaces(name);
}

// The checks run first with an empty hash, so a refused name or password costs no hashing.
Status newUser(std::string_view name, std::string_view password, std::string_view role, User* out) {
  Status st = newUser(name, password, role, PassHash{}, out);
  if (st.isOk()) setPass(out, password);
  return st;
}

// Here the password serves only the length check; salt and hash come ready in `pass`. The first
// failing check picks the message, and *out is untouched on failure.
Status newUser(std::string_view name, std::string_view password, std::string_view role,
               PassHash pass, User* out) {
  std::string n = normalizeName(name);
  const char* e = nullptr;
  // Lengths are in characters, not bytes: 40 Cyrillic letters take 80 bytes and still pass.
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
  u.id = randHex(5);
  u.name = n;
  u.role = std::string(role);
  u.created = nowMs();
  u.salt = std::move(pass.salt);
  u.hash = std::move(pass.hash);
  *out = std::move(u);
  return Status::ok();
}

// The pointer leads into the users vector, so adding or removing accounts can invalidate it.
User* findUser(std::string_view id) {
  if (id.empty()) return nullptr;
  for (User& u : store().staff.users) {
    if (u.id == id) return &u;
  }
  return nullptr;
}

User* findUserByName(std::string_view name) {
  // Stored names had their spaces reduced by newUser, so only letter case is levelled on that
  // side.
  std::string want = toLower(normalizeName(name));
  for (User& u : store().staff.users) {
    if (toLower(u.name) == want) return &u;
  }
  return nullptr;
}

bool validAvatar(std::string_view avatar) {
  if (avatar.empty() || avatar == "kalm") return true;
  // The extension alone is not enough: "../0123456789abcdef0123.png" ends well and is refused
  // here.
  if (!isFileId(avatar)) return false;
  for (std::string_view ext : {".jpg", ".png", ".webp", ".gif"}) {
    if (avatar.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace kr
