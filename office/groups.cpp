// Author tours: their JSON forms, the cleaning rules and the file with its daily copy.
#include "office/groups.h"

#include <cmath>
#include <filesystem>

#include "core/backup.h"
#include "core/crypto.h"
#include "core/datadir.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/patterns.h"
#include "core/record_codec.h"
#include "core/text.h"
#include "core/tz.h"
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

// Our own file and the head's requests: keys in any letter case, and a value of another type
// refuses the whole tour.
constexpr Omit kOmit = Omit::whenEmpty;
constexpr Omit kKeep = Omit::never;
constexpr Wrong kRefuse = Wrong::refuse;

// A list of records under one key; a null element counts as an empty record.
template <class R, class T, std::vector<T> R::*list, const auto& fields>
Custom<R> listField() {
  return {[](const R& r, ojson* out) {
            *out = ojson::array();
            for (const T& v : r.*list) out->push_back(encodeRecord(fields, v));
            return true;
          },
          [](const json& v, R* r) {
            (r->*list).clear();
            if (!v.is_array()) return false;
            for (const json& e : v) {
              T item;
              if (!e.is_null() && !decodeRecord(fields, e, &item, Keys::anyCase)) return false;
              (r->*list).push_back(std::move(item));
            }
            return true;
          }};
}

const Field<GDoc> kDocFields[] = {
    {"id", &GDoc::ID, kKeep, kRefuse},     {"name", &GDoc::Name, kKeep, kRefuse},
    {"size", &GDoc::Size, kOmit, kRefuse}, {"at", &GDoc::At, kOmit, kRefuse},
    {"by", &GDoc::By, kOmit, kRefuse},
};

const Field<Payment> kPaymentFields[] = {
    {"id", &Payment::ID, kKeep, kRefuse},
    {"amount", &Payment::Amount, kKeep, kRefuse, Num::loose},  // the caller checks it
    {"date", &Payment::Date, kKeep, kRefuse},
    {"method", &Payment::Method, kOmit, kRefuse},
    {"by", &Payment::By, kOmit, kRefuse},
    {"note", &Payment::Note, kOmit, kRefuse},
};

const Field<Member> kMemberFields[] = {
    {"id", &Member::ID, kKeep, kRefuse},
    {"name", &Member::Name, kKeep, kRefuse},
    {"phone", &Member::Phone, kOmit, kRefuse},
    {"birth", &Member::Birth, kOmit, kRefuse},
    {"passport", &Member::Passport, kOmit, kRefuse},
    {"passExp", &Member::PassExp, kOmit, kRefuse},
    {"price", &Member::Price, kKeep, kRefuse},
    {"room", &Member::Room, kOmit, kRefuse},
    {"notes", &Member::Notes, kOmit, kRefuse},
    {"cancel", &Member::Cancel, kOmit, kRefuse},
    {"payments", listField<Member, Payment, &Member::Payments, kPaymentFields>(), kKeep, kRefuse},
    {"docs", listField<Member, GDoc, &Member::Docs, kDocFields>(), kKeep, kRefuse},
    {"added", &Member::Added, kOmit, kRefuse},
    {"addedBy", &Member::AddedBy, kOmit, kRefuse},
};

const Field<Group> kGroupFields[] = {
    {"id", &Group::ID, kKeep, kRefuse},
    {"title", &Group::Title, kKeep, kRefuse},
    {"dest", &Group::Dest, kOmit, kRefuse},
    {"from", &Group::From, kOmit, kRefuse},
    {"to", &Group::To, kOmit, kRefuse},
    {"price", &Group::Price, kKeep, kRefuse},
    {"cost", &Group::Cost, kOmit, kRefuse},
    {"currency", &Group::Currency, kKeep, kRefuse},
    {"seats", &Group::Seats, kOmit, kRefuse},
    {"status", &Group::Status, kKeep, kRefuse},
    {"guide", &Group::Guide, kOmit, kRefuse},
    {"program", &Group::Program, kOmit, kRefuse},
    {"cover", &Group::Cover, kOmit, kRefuse},
    {"coverColor", &Group::CoverColor, kOmit, kRefuse},
    {"notes", &Group::Notes, kOmit, kRefuse},
    {"members", listField<Group, Member, &Group::Members, kMemberFields>(), kKeep, kRefuse},
    {"docs", listField<Group, GDoc, &Group::Docs, kDocFields>(), kKeep, kRefuse},
    {"created", &Group::Created, kKeep, kRefuse},
    {"createdBy", &Group::CreatedBy, kKeep, kRefuse},
    {"updated", &Group::Updated, kOmit, kRefuse},
    {"updatedBy", &Group::UpdatedBy, kOmit, kRefuse},
};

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
  // A failed copy is not the save's failure; it shows in the log.
  logIfFailed(makeFolders(dataPath(kBackupFolder)), "копия авторских туров");
  std::string name = "авторские туры " + localDate(nowMs()) + ".json";
  logIfFailed(writeAtomic(dataPath(kBackupFolder) + "/" + name, bytes), "копия авторских туров");
}

}  // namespace

std::string encodeGroups(const std::vector<Group>& list) {
  ojson arr = ojson::array();
  for (const Group& g : list) arr.push_back(encodeGroup(g));
  return arr.dump(1);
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
  return encodeRecord(kGroupFields, g);
}

bool decodeGroup(const json& j, Group* out) {
  Group g;
  if (!j.is_null() && !decodeRecord(kGroupFields, j, &g, Keys::anyCase)) return false;
  *out = std::move(g);
  return true;
}

Status cleanGroup(Group* g, const User& by) {
  g->Title = trimSpace(g->Title);
  if (g->Title.empty()) return Status::fail(Fault::badInput, "Укажите название тура");
  if (g->Currency.empty()) g->Currency = "$";
  if (!oneOf(g->Status, kStatuses)) g->Status = "sale";
  if (g->Price < 0 || g->Cost < 0 || g->Seats < 0 || g->Seats > kMaxSeats) {
    return Status::fail(Fault::badInput, "Проверьте цену и количество мест");
  }
  bool coverOk = isFileId(g->Cover) && (g->Cover.ends_with(".jpg") || g->Cover.ends_with(".png") ||
                                        g->Cover.ends_with(".webp"));
  if (!coverOk) g->Cover.clear();
  if (!oneOf(g->CoverColor, kCoverColors)) g->CoverColor.clear();
  int64_t now = nowMs();
  std::string today = zoneDate(now);
  for (Member& m : g->Members) {
    m.Name = trimSpace(m.Name);
    if (m.Name.empty()) return Status::fail(Fault::badInput, "Укажите имя участника");
    if (m.ID.empty()) m.ID = randHex(5);
    if (m.Added == 0) {
      m.Added = now;
      m.AddedBy = by.Name;
    }
    for (Payment& p : m.Payments) {
      if (p.ID.empty()) p.ID = randHex(5);
      if (p.By.empty()) p.By = by.Name;
      if (p.Date.empty()) p.Date = today;
      if (!std::isfinite(p.Amount)) return Status::fail(Fault::badInput, "Неверная сумма оплаты");
    }
  }
  return Status::ok();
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

Status saveGroups() {
  std::string bytes = encodeGroups(groupList());
  Status st = writeAtomic(dataPath(kGroupsFile), bytes);
  if (st.isOk()) backupGroups(bytes);
  return st;
}

}  // namespace kr
