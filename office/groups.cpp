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

// cleanGroup accepts these values and groupStatusLabel has a label for each, so a new status has
// to be added in both places.
constexpr const char* kStatuses[] = {"sale", "full", "done", "cancel"};
constexpr const char* kCoverColors[] = {"sea", "navy", "berry", "night", "forest", "sunset"};

// N is deduced from the array, so the loop covers the whole list. The comparison is by content,
// since v is a std::string.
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
// For keys that are written even when empty: "price" appears as 0 and "members" as [], while
// "cost" and "seats" vanish at 0.
constexpr Omit kKeep = Omit::never;
constexpr Wrong kRefuse = Wrong::refuse;

// A list of records under one key; a null element counts as an empty record.
template <class R, class T, std::vector<T> R::*list, const auto& fields>
Custom<R> listField() {
  // A pair of functions, one for writing and one for reading. The writer starts from an array so
  // that an empty list comes out as [] and not as null.
  return {[](const R& r, ojson* out) {
            *out = ojson::array();
            for (const T& v : r.*list) out->push_back(encodeRecord(fields, v));
            return true;
          },
          [](const json& v, R* r) {
            (r->*list).clear();
            // An object or a number in place of the list refuses the record, and through the
            // nested lists the whole tour.
            if (!v.is_array()) return false;
            for (const json& e : v) {
              T item;
              // item is new on each turn, so nothing carries over from the element before; a null
              // element leaves it at its defaults.
              if (!e.is_null() && !decodeRecord(fields, e, &item, Keys::anyCase)) return false;
              (r->*list).push_back(std::move(item));
            }
            return true;
          }};
}

// Serves both tours and participants. The tables go from the innermost record outwards because
// listField takes a table as a template argument, which must already be declared.
const Field<GDoc> kDocFields[] = {
    {"id", &GDoc::id, kKeep, kRefuse},     {"name", &GDoc::name, kKeep, kRefuse},
    {"size", &GDoc::size, kOmit, kRefuse}, {"at", &GDoc::at, kOmit, kRefuse},
    {"by", &GDoc::by, kOmit, kRefuse},
};

// cleanGroup is the caller that refuses an amount that is not finite, with a message of its own.
const Field<Payment> kPaymentFields[] = {
    {"id", &Payment::id, kKeep, kRefuse},
    {"amount", &Payment::amount, kKeep, kRefuse, Num::loose},  // the caller checks it
    {"date", &Payment::date, kKeep, kRefuse},
    {"method", &Payment::method, kOmit, kRefuse},
    {"by", &Payment::by, kOmit, kRefuse},
    {"note", &Payment::note, kOmit, kRefuse},
};

const Field<Member> kMemberFields[] = {
    {"id", &Member::id, kKeep, kRefuse},
    {"name", &Member::name, kKeep, kRefuse},
    {"phone", &Member::phone, kOmit, kRefuse},
    {"birth", &Member::birth, kOmit, kRefuse},
    {"passport", &Member::passport, kOmit, kRefuse},
    {"passExp", &Member::passExp, kOmit, kRefuse},
    {"price", &Member::price, kKeep, kRefuse},
    {"room", &Member::room, kOmit, kRefuse},
    {"notes", &Member::notes, kOmit, kRefuse},
    {"cancel", &Member::cancel, kOmit, kRefuse},
    {"payments", listField<Member, Payment, &Member::payments, kPaymentFields>(), kKeep, kRefuse},
    {"docs", listField<Member, GDoc, &Member::docs, kDocFields>(), kKeep, kRefuse},
    {"added", &Member::added, kOmit, kRefuse},
    {"addedBy", &Member::addedBy, kOmit, kRefuse},
};

// Reading and writing both go through this table. A field added to Group without a row here would
// be lost on the next save and load.
const Field<Group> kGroupFields[] = {
    {"id", &Group::id, kKeep, kRefuse},
    {"title", &Group::title, kKeep, kRefuse},
    {"dest", &Group::dest, kOmit, kRefuse},
    {"from", &Group::from, kOmit, kRefuse},
    {"to", &Group::to, kOmit, kRefuse},
    {"price", &Group::price, kKeep, kRefuse},
    {"cost", &Group::cost, kOmit, kRefuse},
    {"currency", &Group::currency, kKeep, kRefuse},
    {"seats", &Group::seats, kOmit, kRefuse},
    {"status", &Group::status, kKeep, kRefuse},
    {"guide", &Group::guide, kOmit, kRefuse},
    {"program", &Group::program, kOmit, kRefuse},
    {"cover", &Group::cover, kOmit, kRefuse},
    {"coverColor", &Group::coverColor, kOmit, kRefuse},
    {"notes", &Group::notes, kOmit, kRefuse},
    {"members", listField<Group, Member, &Group::members, kMemberFields>(), kKeep, kRefuse},
    {"docs", listField<Group, GDoc, &Group::docs, kDocFields>(), kKeep, kRefuse},
    {"created", &Group::created, kKeep, kRefuse},
    {"createdBy", &Group::createdBy, kKeep, kRefuse},
    {"updated", &Group::updated, kOmit, kRefuse},
    {"updatedBy", &Group::updatedBy, kOmit, kRefuse},
};

// A file that exists but does not read would be overwritten by the next change; keep it under
// another name so that no tour is lost.
void loadGroups() REQUIRES(store().mu) {
  OfficeState& office = officeState();
  // Set before the file is read, so a missing or unreadable file is tried once and the list then
  // stays empty in memory; otherwise each groupList call would load again and clear the list.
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
  // The date in the name makes it one copy a day: a later save on the same day writes to the same
  // name.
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
  // Tours are gathered in a local list, so one that does not decode refuses the whole text and
  // *out keeps what it had.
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
  // Decoding into a fresh tour leaves *out alone on failure. On success every key absent from j is
  // at its default, not at the value *out had before.
  Group g;
  if (!j.is_null() && !decodeRecord(kGroupFields, j, &g, Keys::anyCase)) return false;
  *out = std::move(g);
  return true;
}

// Works in place and stops at the first refusal, when earlier fields may already be changed, so a
// refused tour must not be stored.
Status cleanGroup(Group* g, const User& by) {
  g->title = trimSpace(g->title);
  if (g->title.empty()) return Status::fail(Fault::badInput, "Укажите название тура");
  if (g->currency.empty()) g->currency = "$";
  // An unknown status is replaced, not refused: "open" becomes "sale".
  if (!oneOf(g->status, kStatuses)) g->status = "sale";
  // The limits themselves pass: 0 and 1000 seats are accepted, -1 and 1001 are refused.
  if (g->price < 0 || g->cost < 0 || g->seats < 0 || g->seats > kMaxSeats) {
    return Status::fail(Fault::badInput, "Проверьте цену и количество мест");
  }
  // The cover must be a stored file's id with one of three image endings. "../x.jpg" fails the
  // first test and a .pdf the second; either way the cover is dropped and the tour still passes.
  bool coverOk = isFileId(g->cover) && (g->cover.ends_with(".jpg") || g->cover.ends_with(".png") ||
                                        g->cover.ends_with(".webp"));
  if (!coverOk) g->cover.clear();
  if (!oneOf(g->coverColor, kCoverColors)) g->coverColor.clear();
  // The clock is read once, so all participants added in one save get the same time and undated
  // payments the same day.
  int64_t now = nowMs();
  std::string today = zoneDate(now);
  for (Member& m : g->members) {
    m.name = trimSpace(m.name);
    if (m.name.empty()) return Status::fail(Fault::badInput, "Укажите имя участника");
    // Only an empty id is filled. The journal matches old and new participants by id, so replacing
    // an existing one would read as a removal and an addition.
    if (m.id.empty()) m.id = randHex(5);
    // 0 marks a participant not stored before; addedBy is then set to the current user whatever
    // the input said.
    if (m.added == 0) {
      m.added = now;
      m.addedBy = by.name;
    }
    for (Payment& p : m.payments) {
      // Each field is filled on its own, so a payment that came with a date but no author keeps
      // its date.
      if (p.id.empty()) p.id = randHex(5);
      if (p.by.empty()) p.by = by.name;
      if (p.date.empty()) p.date = today;
      if (!std::isfinite(p.amount)) return Status::fail(Fault::badInput, "Неверная сумма оплаты");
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

// Returns the shared list itself, not a copy: a change is visible in memory at once but reaches
// the file only through saveGroups.
std::vector<Group>& groupList() {
  if (!officeState().groupsLoaded) loadGroups();
  return officeState().groups;
}

Status saveGroups() {
  // Going through groupList loads the file first if that has not happened yet; otherwise an early
  // save would replace it with an empty list.
  std::string bytes = encodeGroups(groupList());
  Status st = writeAtomic(dataPath(kGroupsFile), bytes);
  if (st.isOk()) backupGroups(bytes);
  return st;
}

}  // namespace kr
