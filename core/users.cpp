#include "core/users.h"

#include <cmath>

#include "core/crypto.h"
#include "core/json_parse.h"
#include "core/password.h"
#include "core/patterns.h"
#include "core/store.h"
#include "core/text.h"
#include "core/tz.h"

namespace kr {
namespace {

void readStr(const json& j, const char* key, std::string* out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) *out = it->get<std::string>();
}

void readInt(const json& j, const char* key, int64_t* out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return;
  if (auto v = wholeNumber(*it)) *out = *v;
}

void readDouble(const json& j, const char* key, double* out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_number()) *out = it->get<double>();
}

}  // namespace

json plainNumber(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9e15) {
    return static_cast<int64_t>(v);
  }
  return v;
}

ojson encodeUser(const User& u) {
  ojson j;
  j["id"] = u.ID;
  j["name"] = u.Name;
  j["role"] = u.Role;
  j["salt"] = u.Salt;
  j["hash"] = u.Hash;
  j["created"] = u.Created;
  if (u.TgID != 0) j["tgId"] = u.TgID;
  if (!u.TgName.empty()) j["tgName"] = u.TgName;
  if (!u.LastDigest.empty()) j["lastDigest"] = u.LastDigest;
  if (!u.Avatar.empty()) j["avatar"] = u.Avatar;
  if (u.Salary != 0) j["salary"] = plainNumber(u.Salary);
  if (!u.SalCur.empty()) j["salaryCur"] = u.SalCur;
  return j;
}

User decodeUser(const json& j) {
  User u;
  if (!j.is_object()) return u;
  readStr(j, "id", &u.ID);
  readStr(j, "name", &u.Name);
  readStr(j, "role", &u.Role);
  readStr(j, "salt", &u.Salt);
  readStr(j, "hash", &u.Hash);
  readInt(j, "created", &u.Created);
  readInt(j, "tgId", &u.TgID);
  readStr(j, "tgName", &u.TgName);
  readStr(j, "lastDigest", &u.LastDigest);
  readStr(j, "avatar", &u.Avatar);
  readDouble(j, "salary", &u.Salary);
  readStr(j, "salaryCur", &u.SalCur);
  return u;
}

std::string encodeUsersFile(const usersFile& f) {
  ojson j;
  j["users"] = ojson::array();
  for (const User& u : f.Users) j["users"].push_back(encodeUser(u));
  j["sessions"] = ojson::object();
  for (const auto& [key, s] : f.Sessions) j["sessions"][key] = s.UserID;
  j["kpi"] = f.KPI;
  if (f.Share) j["share"] = *f.Share;
  if (!f.Links.empty()) {
    ojson links = ojson::object();
    for (const auto& [code, l] : f.Links) links[code] = {{"userId", l.UserID}, {"exp", l.Exp}};
    j["links"] = links;
  }
  if (f.AvaInit) j["avaInit"] = true;
  if (f.KpiPct) j["kpiPct"] = plainNumber(*f.KpiPct);
  if (!f.Biz.empty()) j["biz"] = f.Biz;
  ojson used = ojson::object();
  for (const auto& [key, s] : f.Sessions) {
    if (s.LastUse != 0) used[key] = s.LastUse;
  }
  if (!used.empty()) j["sessionUsed"] = used;
  return j.dump(1, ' ', false, json::error_handler_t::replace);
}

bool decodeUsersFile(std::string_view text, usersFile* f) {
  json j = parseJSON(text);
  if (j.is_discarded() || !j.is_object()) return false;
  *f = usersFile{};
  if (auto it = j.find("users"); it != j.end() && it->is_array()) {
    for (const json& u : *it) f->Users.push_back(decodeUser(u));
  }
  if (auto it = j.find("sessions"); it != j.end() && it->is_object()) {
    for (const auto& [key, id] : it->items()) {
      if (id.is_string()) f->Sessions[key].UserID = id.get<std::string>();
    }
  }
  if (auto it = j.find("sessionUsed"); it != j.end() && it->is_object()) {
    for (const auto& [key, at] : it->items()) {
      auto s = f->Sessions.find(key);
      if (s != f->Sessions.end() && at.is_number_integer()) s->second.LastUse = at.get<int64_t>();
    }
  }
  readInt(j, "kpi", &f->KPI);
  if (auto it = j.find("share"); it != j.end() && it->is_number()) {
    int64_t v = 0;
    readInt(j, "share", &v);
    f->Share = v;
  }
  if (auto it = j.find("links"); it != j.end() && it->is_object()) {
    for (const auto& [code, l] : it->items()) {
      if (!l.is_object()) continue;
      tgLink link;
      readStr(l, "userId", &link.UserID);
      readInt(l, "exp", &link.Exp);
      f->Links[code] = link;
    }
  }
  if (auto it = j.find("avaInit"); it != j.end() && it->is_boolean()) f->AvaInit = it->get<bool>();
  if (auto it = j.find("kpiPct"); it != j.end() && it->is_number()) f->KpiPct = it->get<double>();
  readStr(j, "biz", &f->Biz);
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

std::optional<User> newUser(std::string_view name, std::string_view password, std::string_view role,
                            std::string* err) {
  std::optional<User> u = newUser(name, password, role, err, PassHash{});
  if (u) setPass(&*u, password);
  return u;
}

std::optional<User> newUser(std::string_view name, std::string_view password, std::string_view role,
                            std::string* err, PassHash pass) {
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
  if (e) {
    *err = e;
    return std::nullopt;
  }
  User u;
  u.ID = randHex(5);
  u.Name = n;
  u.Role = std::string(role);
  u.Created = nowMs();
  u.Salt = std::move(pass.Salt);
  u.Hash = std::move(pass.Hash);
  return u;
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
