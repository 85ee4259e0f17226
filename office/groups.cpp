// Author tours: their JSON forms, the cleaning rules and the file with its daily copy.
#include "office/groups.h"

#include <cmath>
#include <filesystem>

#include "core/backup.h"
#include "core/crypto.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/text.h"
#include "core/tz.h"
#include "office/decode.h"
#include "office/office_state.h"

namespace kr {
namespace {

constexpr const char* kStatuses[] = {"sale", "full", "done", "cancel"};
constexpr const char* kCoverColors[] = {"sea", "navy", "berry", "night", "forest", "sunset"};

template <size_t N>
bool oneOf(const std::string& v, const char* const (&list)[N]) {
  for (const char* s : list) {
    if (v == s) return true;
  }
  return false;
}

void putText(ojson& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

void putInt(ojson& j, const char* key, int64_t v) {
  if (v != 0) j[key] = v;
}

ojson encodeDoc(const GDoc& d) {
  ojson j;
  j["id"] = d.ID;
  j["name"] = d.Name;
  putInt(j, "size", d.Size);
  putInt(j, "at", d.At);
  putText(j, "by", d.By);
  return j;
}

ojson encodePayment(const Payment& p) {
  ojson j;
  j["id"] = p.ID;
  j["amount"] = plainNumber(p.Amount);
  j["date"] = p.Date;
  putText(j, "method", p.Method);
  putText(j, "by", p.By);
  putText(j, "note", p.Note);
  return j;
}

template <typename T, typename F>
ojson encodeList(const std::vector<T>& list, F encode) {
  ojson arr = ojson::array();
  for (const T& v : list) arr.push_back(encode(v));
  return arr;
}

ojson encodeMember(const Member& m) {
  ojson j;
  j["id"] = m.ID;
  j["name"] = m.Name;
  putText(j, "phone", m.Phone);
  putText(j, "birth", m.Birth);
  putText(j, "passport", m.Passport);
  putText(j, "passExp", m.PassExp);
  j["price"] = plainNumber(m.Price);
  putText(j, "room", m.Room);
  putText(j, "notes", m.Notes);
  if (m.Cancel) j["cancel"] = true;
  j["payments"] = encodeList(m.Payments, encodePayment);
  j["docs"] = encodeList(m.Docs, encodeDoc);
  putInt(j, "added", m.Added);
  putText(j, "addedBy", m.AddedBy);
  return j;
}

// A list under `key`: each element (null counts as an empty object) read by `decode`.
template <typename T, typename F>
bool readList(const json& obj, std::string_view key, std::vector<T>* out, F decode) {
  const json* v = field(obj, key);
  out->clear();
  if (!v || v->is_null()) return true;
  if (!v->is_array()) return false;
  for (const json& e : *v) {
    T item;
    if (!e.is_null() && (!e.is_object() || !decode(e, &item))) return false;
    out->push_back(std::move(item));
  }
  return true;
}

bool decodeDoc(const json& j, GDoc* d) {
  return readText(j, "id", &d->ID) && readText(j, "name", &d->Name) &&
         readInt(j, "size", &d->Size) && readInt(j, "at", &d->At) && readText(j, "by", &d->By);
}

bool decodePayment(const json& j, Payment* p) {
  return readText(j, "id", &p->ID) && readAnyNumber(j, "amount", &p->Amount) &&
         readText(j, "date", &p->Date) && readText(j, "method", &p->Method) &&
         readText(j, "by", &p->By) && readText(j, "note", &p->Note);
}

bool decodeMember(const json& j, Member* m) {
  return readText(j, "id", &m->ID) && readText(j, "name", &m->Name) &&
         readText(j, "phone", &m->Phone) && readText(j, "birth", &m->Birth) &&
         readText(j, "passport", &m->Passport) && readText(j, "passExp", &m->PassExp) &&
         readNumber(j, "price", &m->Price) && readText(j, "room", &m->Room) &&
         readText(j, "notes", &m->Notes) && readBool(j, "cancel", &m->Cancel) &&
         readList(j, "payments", &m->Payments, decodePayment) &&
         readList(j, "docs", &m->Docs, decodeDoc) && readInt(j, "added", &m->Added) &&
         readText(j, "addedBy", &m->AddedBy);
}

// A file that exists but does not read would be overwritten by the next change; keep it under
// another name so that no tour is lost.
void loadGroups() REQUIRES(store().mu) {
  OfficeState& office = officeState();
  office.groupsLoaded = true;
  std::vector<Group>& groups = office.groups;
  groups.clear();
  std::string path = dataPath(kGroupsFile), text;
  if (!readFile(path, &text)) return;
  std::vector<Group> list;
  if (!decodeGroups(text, &list)) {
    return keepUnreadable(path, "Файл авторских туров не читается", "; список туров пуст");
  }
  groups = std::move(list);
}

void backupGroups(const std::string& bytes) {
  makeFolders(dataPath(kBackupFolder));
  std::string name = "авторские туры " + localDate(nowMs()) + ".json";
  writeAtomic(dataPath(kBackupFolder) + "/" + name, bytes);  // a failed copy is not an error
}

}  // namespace

std::string encodeGroups(const std::vector<Group>& list) {
  return encodeList(list, encodeGroup).dump(1);
}

bool decodeGroups(std::string_view text, std::vector<Group>* out) {
  json j = parseJSON(text);
  std::vector<Group> list;
  bool ok = j.is_array();
  for (size_t i = 0; ok && i < j.size(); i++) {
    Group g;
    ok = decodeGroup(j[i], &g);
    list.push_back(std::move(g));
  }
  if (ok) *out = std::move(list);
  return ok;
}

ojson encodeGroup(const Group& g) {
  ojson j;
  j["id"] = g.ID;
  j["title"] = g.Title;
  putText(j, "dest", g.Dest);
  putText(j, "from", g.From);
  putText(j, "to", g.To);
  j["price"] = plainNumber(g.Price);
  if (g.Cost != 0) j["cost"] = plainNumber(g.Cost);
  j["currency"] = g.Currency;
  putInt(j, "seats", g.Seats);
  j["status"] = g.Status;
  putText(j, "guide", g.Guide);
  putText(j, "program", g.Program);
  putText(j, "cover", g.Cover);
  putText(j, "coverColor", g.CoverColor);
  putText(j, "notes", g.Notes);
  j["members"] = encodeList(g.Members, encodeMember);
  j["docs"] = encodeList(g.Docs, encodeDoc);
  j["created"] = g.Created;
  j["createdBy"] = g.CreatedBy;
  putInt(j, "updated", g.Updated);
  putText(j, "updatedBy", g.UpdatedBy);
  return j;
}

bool decodeGroup(const json& j, Group* out) {
  if (!j.is_null() && !j.is_object()) return false;
  Group g;
  if (j.is_null()) {
    *out = std::move(g);
    return true;
  }
  bool ok = readText(j, "id", &g.ID) && readText(j, "title", &g.Title) &&
            readText(j, "dest", &g.Dest) && readText(j, "from", &g.From) &&
            readText(j, "to", &g.To) && readNumber(j, "price", &g.Price) &&
            readNumber(j, "cost", &g.Cost) && readText(j, "currency", &g.Currency) &&
            readInt(j, "seats", &g.Seats) && readText(j, "status", &g.Status) &&
            readText(j, "guide", &g.Guide) && readText(j, "program", &g.Program) &&
            readText(j, "cover", &g.Cover) && readText(j, "coverColor", &g.CoverColor) &&
            readText(j, "notes", &g.Notes) && readList(j, "members", &g.Members, decodeMember) &&
            readList(j, "docs", &g.Docs, decodeDoc) && readInt(j, "created", &g.Created) &&
            readText(j, "createdBy", &g.CreatedBy) && readInt(j, "updated", &g.Updated) &&
            readText(j, "updatedBy", &g.UpdatedBy);
  if (ok) *out = std::move(g);
  return ok;
}

std::string cleanGroup(Group* g, const User& by) {
  g->Title = trimSpace(g->Title);
  if (g->Title.empty()) return "Укажите название тура";
  if (g->Currency.empty()) g->Currency = "$";
  if (!oneOf(g->Status, kStatuses)) g->Status = "sale";
  if (g->Price < 0 || g->Cost < 0 || g->Seats < 0 || g->Seats > kMaxSeats) {
    return "Проверьте цену и количество мест";
  }
  bool coverOk = isFileId(g->Cover) && (g->Cover.ends_with(".jpg") || g->Cover.ends_with(".png") ||
                                        g->Cover.ends_with(".webp"));
  if (!coverOk) g->Cover.clear();
  if (!oneOf(g->CoverColor, kCoverColors)) g->CoverColor.clear();
  int64_t now = nowMs();
  std::string today = zoneDate(now);
  for (Member& m : g->Members) {
    m.Name = trimSpace(m.Name);
    if (m.Name.empty()) return "Укажите имя участника";
    if (m.ID.empty()) m.ID = randHex(5);
    if (m.Added == 0) {
      m.Added = now;
      m.AddedBy = by.Name;
    }
    for (Payment& p : m.Payments) {
      if (p.ID.empty()) p.ID = randHex(5);
      if (p.By.empty()) p.By = by.Name;
      if (p.Date.empty()) p.Date = today;
      if (!std::isfinite(p.Amount)) return "Неверная сумма оплаты";
    }
  }
  return "";
}

std::string groupStatusLabel(const std::string& status) {
  if (status == "sale") return "Идёт набор";
  if (status == "full") return "Группа собрана";
  if (status == "done") return "Завершён";
  if (status == "cancel") return "Отменён";
  return status;
}

std::vector<Group>& groupList() {
  if (!officeState().groupsLoaded) loadGroups();
  return officeState().groups;
}

std::string saveGroups() {
  std::string bytes = encodeGroups(groupList());
  std::string err = writeAtomic(dataPath(kGroupsFile), bytes);
  if (err.empty()) backupGroups(bytes);
  return err;
}

}  // namespace kr
