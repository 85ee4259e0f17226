// Attendance records: the file, the small time functions and the rule of the day.
#include "office/attendance.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/datadir.h"
#include "core/files.h"
#include "core/json_fields.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/record_codec.h"
#include "core/settings.h"
#include "core/tz.h"
#include "office/netclock.h"
#include "office/office_state.h"

namespace kr {
namespace {

constexpr int64_t kMinuteMs = 60 * 1000;
constexpr int64_t kHourMs = 60 * kMinuteMs;
constexpr int64_t kDayMs = 24 * kHourMs;
// A day without a departure mark counts as "no departure" this long after the end of the day.
constexpr int64_t kNoOutAfterMs = 2 * kHourMs;

// Leaves the key out for an empty text, so a page sees no key rather than "".
void putText(ojson& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

// Our own file and the head's requests: keys in any letter case, and a value of another type
// makes the record fail while the fields that fit are kept.
constexpr Omit kOmit = Omit::whenEmpty;
constexpr Wrong kRefuse = Wrong::refuse;

// Only the amount can be left out: its absence means the automatic fine stands, and that must
// survive a save and a load. The other keys are written even when empty.
const Field<AttFine> kFineFields[] = {
    {"amount", &AttFine::amount, kOmit, kRefuse},
    {"pardon", &AttFine::pardon, Omit::never, kRefuse},
    {"note", &AttFine::note, Omit::never, kRefuse},
    {"by", &AttFine::by, Omit::never, kRefuse},
    {"at", &AttFine::at, Omit::never, kRefuse},
};

// A fine that is not an object is refused; one that is kept with the fields that fit.
bool decodeFine(const json& v, std::optional<AttFine>* out) {
  // Starts from an empty fine, so a refused field keeps its default. A value that is no object
  // leaves *out as it was.
  AttFine f;
  bool ok = decodeRecord(kFineFields, v, &f, Keys::anyCase);
  if (v.is_object()) *out = f;
  return ok;
}

// The member is a template argument, so the two lambdas capture nothing and one body serves both
// `late` and `absent`.
template <std::optional<AttFine> AttRec::*fine>
Custom<AttRec> fineField() {
  return {[](const AttRec& r, ojson* out) {
            if (r.*fine) *out = encodeRecord(kFineFields, *(r.*fine));
            return (r.*fine).has_value();
          },
          [](const json& v, AttRec* r) { return decodeFine(v, &(r->*fine)); }};
}

// Members that are zero, false or empty leave no key: a day with only a confirmed arrival is
// stored as {"in":5,"inOk":true}.
const Field<AttRec> kRecFields[] = {
    {"in", &AttRec::in, kOmit, kRefuse},
    {"out", &AttRec::out, kOmit, kRefuse},
    {"inReason", &AttRec::inReason, kOmit, kRefuse},
    {"outReason", &AttRec::outReason, kOmit, kRefuse},
    {"inOk", &AttRec::inOk, kOmit, kRefuse},
    {"outOk", &AttRec::outOk, kOmit, kRefuse},
    {"late", fineField<&AttRec::late>(), kOmit, kRefuse},
    {"absent", fineField<&AttRec::absent>(), kOmit, kRefuse},
};

const Field<AttSettings> kSettingsFields[] = {
    {"start", &AttSettings::start, Omit::never, kRefuse},
    {"end", &AttSettings::end, Omit::never, kRefuse},
    {"off", &AttSettings::off, Omit::never, kRefuse},
    {"grace", &AttSettings::grace, Omit::never, kRefuse},
    {"lateFine", &AttSettings::lateFine, Omit::never, kRefuse},
    {"lateCur", &AttSettings::lateCur, Omit::never, kRefuse},
    {"absFine", &AttSettings::absFine, Omit::never, kRefuse},
    {"absCur", &AttSettings::absCur, Omit::never, kRefuse},
    {"startDate", &AttSettings::startDate, Omit::never, kRefuse},
};

ojson encodeFineView(const FineView& f) {
  ojson j;
  j["auto"] = plainNumber(f.autoFine);
  j["amount"] = plainNumber(f.amount);
  j["cur"] = f.cur;
  j["pardon"] = f.pardon;
  j["changed"] = f.changed;
  putText(j, "note", f.note);
  putText(j, "by", f.by);
  return j;
}

// The automatic amount is kept beside the one that applies, so a page can show both after a
// change.
FineView fineView(double autoAmount, const std::string& cur, const std::optional<AttFine>& change) {
  FineView v;
  v.autoFine = v.amount = autoAmount;
  v.cur = cur;
  if (!change) return v;
  if (change->amount) {
    v.amount = *change->amount;
    v.changed = true;
  }
  // Comes after the changed amount, so a pardon wins over it: 25000 with a pardon gives amount 0,
  // still with `changed` set.
  if (change->pardon) {
    v.amount = 0;
    v.pardon = true;
  }
  v.note = change->note;
  v.by = change->by;
  return v;
}

// A file that exists but is not an attendance file would be overwritten by the first save; keep
// it under another name so that no mark is lost.
// Reads the file into the office records; false when it is missing or unreadable.
bool readAttFile() REQUIRES(store().mu) {
  std::string path = dataPath(kAttFile), text;
  if (!readFile(path, &text)) return false;
  OfficeState& office = officeState();
  // decodeAttFile refuses a text before it writes to its outputs, so a false result leaves the
  // office state as attLoad cleared it.
  if (!decodeAttFile(text, &office.attSettings, &office.attRecs)) {
    keepUnreadable(path, "Табель не читается");
    return false;
  }
  return true;
}

// Digits with an optional sign after optional blanks, as a scanf "%d" reads them; false when
// there are none. Very long numbers stop growing rather than overflow.
bool scanInt(std::string_view& s, int64_t* out) {
  // Works on a local index, so a failed read changes neither the text nor *out; hm relies on this
  // to keep its zeros.
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) i++;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  size_t digits = i;
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
    // The value stops below 10^10, but further digits are still stepped over, so the text after
    // the number is found. At that size dayAt's product with kHourMs, about 3.6e16, still fits
    // int64_t.
    if (v < 1'000'000'000) v = v * 10 + (s[i] - '0');
  }
  if (i == digits) return false;
  *out = neg ? -v : v;
  s.remove_prefix(i);
  return true;
}

}  // namespace

// A tenant's fines start at 0, yet its late and absent days are still marked and counted, because
// attDay does not look at the rate.
AttSettings defaultAttSettings(bool tenant) {
  AttSettings s;
  s.start = "09:00";
  s.end = "18:00";
  s.off = {tenant ? 7 : 1};
  s.grace = 10;
  s.lateFine = tenant ? 0 : 100000;
  s.lateCur = "сум";
  s.absFine = tenant ? 0 : 50;
  s.absCur = tenant ? "сум" : "$";
  return s;
}

std::string encodeAttFile(const AttSettings& settings, const std::map<std::string, AttRec>& recs) {
  ojson file;
  file["settings"] = encodeAttSettings(settings);
  // Made an object at once, so that no records are written as {} and not as null.
  ojson all = ojson::object();
  for (const auto& [key, rec] : recs) all[key] = encodeAttRec(rec);
  file["recs"] = std::move(all);
  return file.dump(1);
}

bool decodeAttFile(std::string_view text, AttSettings* settings,
                   std::map<std::string, AttRec>* recs) {
  json j = parseJSON(text);
  if (!j.is_object()) return false;
  // Our own file: a value of another type leaves that field empty rather than losing the rest.
  if (const json* s = field(j, "settings"); s && s->is_object()) decodeAttSettings(*s, settings);
  if (const json* r = field(j, "recs"); r && r->is_object()) {
    for (const auto& [key, value] : r->items()) {
      // A fresh record for each key, so nothing carries over from the entry before. The key is
      // stored even when none of its fields fitted, and replaces a record already there under the
      // same key.
      AttRec rec;
      decodeAttRec(value, &rec);
      (*recs)[key] = std::move(rec);
    }
  }
  return true;
}

ojson encodeAttSettings(const AttSettings& s) {
  return encodeRecord(kSettingsFields, s);
}

bool decodeAttSettings(const json& j, AttSettings* s) {
  return decodeRecord(kSettingsFields, j, s, Keys::anyCase);
}

ojson encodeAttRec(const AttRec& r) {
  return encodeRecord(kRecFields, r);
}

bool decodeAttRec(const json& j, AttRec* r) {
  return decodeRecord(kRecFields, j, r, Keys::anyCase);
}

// The date and status are always written. The rest appears only when there is something to tell,
// so a missing "in" means no mark and a missing "noOut" means false.
ojson encodeDayView(const DayView& d) {
  ojson j;
  j["date"] = d.date;
  j["status"] = d.status;
  if (d.in) j["in"] = d.in;
  if (d.out) j["out"] = d.out;
  putText(j, "inReason", d.inReason);
  putText(j, "outReason", d.outReason);
  if (d.lateMin) j["lateMin"] = d.lateMin;
  if (d.earlyMin) j["earlyMin"] = d.earlyMin;
  if (d.noOut) j["noOut"] = true;
  if (d.timeWarn) j["timeWarn"] = true;
  if (d.late) j["late"] = encodeFineView(*d.late);
  if (d.absent) j["absent"] = encodeFineView(*d.absent);
  return j;
}

// The order matters: clear, read, fall back to defaults, then fill the start date and save. A file
// that already has both a start time and a start date is not written again.
void attLoad() {
  OfficeState& office = officeState();
  if (office.attLoaded) return;
  office.attLoaded = true;
  AttSettings& current = office.attSettings;
  current = {};
  office.attRecs.clear();
  // An empty start time also stands for a file without settings. The defaults then replace all
  // settings, but the records already read stay.
  if (!readAttFile() || current.start.empty()) {
    current = defaultAttSettings(!settings().tenant.empty());
  }
  if (!current.startDate.empty()) return;
  // attDay gives days before this date the status "before", so a new folder does not begin with a
  // row of past absences.
  current.startDate = zoneDate(nowT());
  logIfFailed(attSave(), "табель");
}

// Writes the state as it stands and does not load it first. Called before attLoad, it would
// replace the file with empty settings and no records.
Status attSave() {
  const OfficeState& office = officeState();
  return writeAtomic(dataPath(kAttFile), encodeAttFile(office.attSettings, office.attRecs));
}

// The reference is to the live settings: a change counts at once in memory and reaches the file
// only through attSave.
AttSettings& attSettings() {
  attLoad();
  return officeState().attSettings;
}

std::map<std::string, AttRec>& attRecs() {
  attLoad();
  return officeState().attRecs;
}

// With the id first and the date last, the sorted map keeps one person's days together and in date
// order.
std::string attKey(std::string_view userId, std::string_view date) {
  return std::string(userId) + "|" + std::string(date);
}

// The colon must follow the hours directly: "18 :30" gives 18 and 0, while "18: 30" gives 18 and
// 30. Ranges are not checked, so "24:60" passes as it is and dayAt makes it 01:00 of the next day.
void hm(std::string_view text, int64_t* hours, int64_t* minutes) {
  *hours = *minutes = 0;
  if (!scanInt(text, hours)) return;
  if (text.empty() || text[0] != ':') return;
  text.remove_prefix(1);
  scanInt(text, minutes);
}

int64_t dayAt(std::string_view date, std::string_view time) {
  int64_t midnight = 0, h = 0, m = 0;
  zoneMidnight(date, &midnight);
  hm(time, &h, &m);
  return midnight + h * kHourMs + m * kMinuteMs;
}

// The cut decides where grace ends: with 10 minutes of it, an arrival at 09:10:59 counts as 10 and
// is still in time. The result is negative when `toMs` is earlier by a minute or more.
int64_t minutesBetween(int64_t fromMs, int64_t toMs) {
  return (toMs - fromMs) / kMinuteMs;
}

bool isOff(std::string_view date) {
  int64_t midnight = 0;
  if (!zoneMidnight(date, &midnight)) return false;
  // Midnight of the zone is not a whole number of UTC days; adding the offset makes it one, so the
  // division is exact.
  int64_t days = (midnight + kZoneOffsetSec * 1000) / kDayMs;  // 1970-01-01 was a Thursday
  // Day 0 gives 3 + 1 = 4, Thursday. For 2025-03-03 the day is 20150, (20150 + 3) % 7 is 0, and
  // the result is 1, Monday. The second modulo keeps dates before 1970 in 1 to 7.
  int weekday = static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
  for (int d : attSettings().off) {
    if (d == weekday) return true;
  }
  return false;
}

std::string fmtHM(int64_t unixMs) {
  return zoneClock(unixMs);
}

std::vector<std::string> monthDays(std::string_view month) {
  std::vector<std::string> days;
  int64_t ms = 0;
  // The length check turns away "2025-1" and "2025-03-01"; zoneMidnight judges the rest by trying
  // the first day.
  if (month.size() != 7 || !zoneMidnight(std::string(month) + "-01", &ms)) return days;
  for (int d = 1; d <= 31; d++) {
    std::string date = std::string(month) + (d < 10 ? "-0" : "-") + std::to_string(d);
    // The first date that does not exist ends the month, so 2025-02 stops at the 29th with 28 days
    // and leap years need no rule here.
    if (!zoneMidnight(date, &ms)) break;
    days.push_back(date);
  }
  return days;
}

// Integer division rounds up to started hours: 60 minutes give 119 / 60 = 1, and 61 give 120 / 60
// = 2.
double lateFineFor(int64_t lateMin, const AttSettings& s) {
  return static_cast<double>((lateMin + 59) / 60) * s.lateFine;
}

// Computes the day anew from the marks and the current settings, so a changed schedule or rate
// also changes past days. Only the head's changes to a fine come from the record.
DayView attDay(const User& member, const std::string& date, int64_t now) {
  const AttSettings& s = attSettings();
  DayView v;
  v.date = date;
  std::string today = zoneDate(now);
  const std::map<std::string, AttRec>& recs = attRecs();
  const AttRec* rec = nullptr;
  if (auto it = recs.find(attKey(member.id, date)); it != recs.end()) rec = &it->second;
  if (rec) {
    v.in = rec->in;
    v.out = rec->out;
    v.inReason = rec->inReason;
    v.outReason = rec->outReason;
    // Only marks that were made can warn; a missing departure has outOk false too, and must not
    // count.
    v.timeWarn = (rec->in && !rec->inOk) || (rec->out && !rec->outOk);
  }
  // Dates in the form YYYY-MM-DD sort as text in time order, so plain string comparison is enough
  // here and below.
  if (date > today) {
    v.status = "future";
    return v;
  }
  // Checked before the weekday, so a day off before the start shows "before". The day the member
  // was created already counts in full.
  if (date < s.startDate || date < zoneDate(member.created)) {
    v.status = "before";
  } else if (isOff(date)) {
    v.status = "off";
  }
  if (!v.in) {
    if (!v.status.empty()) return v;
    // Today stays open until the end of work: with an end of 18:00, 17:59:59 is "wait" and
    // 18:00:00 is "absent".
    if (date == today && now < dayAt(date, s.end)) {
      v.status = "wait";
    } else {
      v.status = "absent";
      // There may be no record at all, or one that holds only a departure or the head's change of
      // this fine.
      v.absent = fineView(s.absFine, s.absCur, rec ? rec->absent : std::nullopt);
    }
    return v;
  }
  // An arrival on a day off or before the start keeps that status and is not checked for lateness.
  if (v.status.empty()) {
    v.status = "work";
    int64_t late = minutesBetween(dayAt(date, s.start), v.in);
    // Grace only decides whether lateness counts and is not taken off it: 11 minutes with a grace
    // of 10 are stored as 11 and cost one full hour.
    if (late > s.grace) {
      v.lateMin = late;
      v.status = "late";
      v.late = fineView(lateFineFor(late, s), s.lateCur, rec->late);
    }
  }
  if (v.out) {
    int64_t early = minutesBetween(v.out, dayAt(date, s.end));
    if (early > 0) v.earlyMin = early;
    // "late" stays after the departure; only a day that began on time becomes "done".
    if (v.status == "work") v.status = "done";
  } else {
    // A past day lacks its departure at once. Today waits two hours after the end: 20:00:00 is not
    // yet flagged for an end of 18:00, 20:00:01 is.
    v.noOut = date < today || now > dayAt(date, s.end) + kNoOutAfterMs;
  }
  return v;
}

// A month that does not read gives an object with no days, zero counts and no sums.
ojson attUserMonth(const User& member, std::string_view month, int64_t now) {
  ojson days = ojson::array();
  int64_t lates = 0, absents = 0;
  std::map<std::string, double> fines;
  for (const std::string& date : monthDays(month)) {
    DayView d = attDay(member, date, now);
    if (d.late) {
      lates++;
      // A pardoned day adds 0 to the sum but still counts in `lates`, and its currency still gets
      // a key.
      fines[d.late->cur] += d.late->amount;
    }
    if (d.absent) {
      absents++;
      fines[d.absent->cur] += d.absent->amount;
    }
    days.push_back(encodeDayView(d));
  }
  ojson sums = ojson::object();
  for (const auto& [cur, sum] : fines) sums[cur] = plainNumber(sum);
  ojson j;
  j["id"] = member.id;
  j["name"] = member.name;
  j["avatar"] = member.avatar;
  j["days"] = std::move(days);
  j["lates"] = lates;
  j["absents"] = absents;
  j["fines"] = std::move(sums);
  return j;
}

// Looks the key up with find, so asking does not create an empty record. A record without an
// arrival, such as a changed fine, counts as not arrived.
bool hasArrived(std::string_view userId, std::string_view date) {
  const std::map<std::string, AttRec>& recs = attRecs();
  auto it = recs.find(attKey(userId, date));
  return it != recs.end() && it->second.in != 0;
}

}  // namespace kr
