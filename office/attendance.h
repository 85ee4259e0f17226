// Staff attendance: the schedule and fine rules, one record per staff member and day, and the
// rule that turns them into a day's status with lateness and absence fines. Every time comes
// from the network-corrected clock; every date is taken in the fixed zone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/store.h"
#include "core/users.h"

namespace kr {

inline constexpr const char* kAttFile = "Лавента - табель.json";
inline constexpr size_t kReasonChars = 500;
inline constexpr size_t kFineNoteChars = 300;

// The schedule and fine rules, one per data folder. Field order is the JSON key order.
struct AttSettings {
  std::string start;     // HH:MM
  std::string end;       // HH:MM
  std::vector<int> off;  // weekly days off, 1 = Monday … 7 = Sunday
  int64_t grace = 0;     // minutes of lateness that do not count
  double lateFine = 0;   // per started hour of lateness
  std::string lateCur;
  double absFine = 0;  // per missed working day
  std::string absCur;
  std::string startDate;  // YYYY-MM-DD: the first day that counts
};

// A change of one fine made by the head.
struct AttFine {
  std::optional<double> amount;  // absent: the automatic amount stands
  bool pardon = false;
  std::string note;
  std::string by;
  int64_t at = 0;
};

// One staff member's day, kept under "<staff id>|<YYYY-MM-DD>".
struct AttRec {
  int64_t in = 0, out = 0;  // Unix ms of the marks; 0 when not marked
  std::string inReason, outReason;
  bool inOk = false, outOk = false;  // the clock was trusted when the mark was made
  std::optional<AttFine> late, absent;
};

// A fine as the pages show it.
struct FineView {
  double autoFine = 0;  // by the rules
  double amount = 0;    // what applies
  std::string cur;
  bool pardon = false;
  bool changed = false;  // the head set an amount
  std::string note, by;
};

// A computed day.
struct DayView {
  std::string date;
  std::string status;  // future, before, off, wait, absent, work, late, done
  int64_t in = 0, out = 0;
  std::string inReason, outReason;
  int64_t lateMin = 0, earlyMin = 0;
  bool noOut = false;     // departure not marked
  bool timeWarn = false;  // a mark was made while the clock was not trusted
  std::optional<FineView> late, absent;
};

// The defaults of a new data folder: the agency's own, or those of a hosted tenant
// (`KR_TENANT` set). StartDate is left empty.
AttSettings defaultAttSettings(bool tenant);

ojson encodeAttSettings(const AttSettings& s);
// Fills the fields whose values have their types; false when any known key held another type.
bool decodeAttSettings(const json& j, AttSettings* s);
ojson encodeAttRec(const AttRec& r);
bool decodeAttRec(const json& j, AttRec* r);
ojson encodeDayView(const DayView& d);
// The attendance file's text: the settings and the records, one-space indent.
std::string encodeAttFile(const AttSettings& settings, const std::map<std::string, AttRec>& recs);
// The attendance file's text into the settings and the records (added to what is there); false
// when it is not a JSON object.
bool decodeAttFile(std::string_view text, AttSettings* settings,
                   std::map<std::string, AttRec>* recs);

// Reads the attendance file on first use (later calls do nothing): defaults when it is missing
// or has no start time, and a start date of today, saved at once, when it has none.
void attLoad() REQUIRES(store().mu);
// Writes the whole file.
Status attSave() REQUIRES(store().mu);
// The loaded settings and records.
AttSettings& attSettings() REQUIRES(store().mu);
std::map<std::string, AttRec>& attRecs() REQUIRES(store().mu);
std::string attKey(std::string_view userId, std::string_view date);

// "H:M" as hours and minutes; what does not read counts as 0.
void hm(std::string_view text, int64_t* hours, int64_t* minutes);
// Midnight of the date in the fixed zone plus the time of day (Unix ms); a date that does
// not read counts from 1970-01-01.
int64_t dayAt(std::string_view date, std::string_view time);
// Whole minutes from `from` to `to`, cut toward zero.
int64_t minutesBetween(int64_t fromMs, int64_t toMs);
// The date's weekday is one of the days off.
bool isOff(std::string_view date) REQUIRES(store().mu);
// HH:MM of the instant in the fixed zone.
std::string fmtHM(int64_t unixMs);
// Every date of the month YYYY-MM in order; empty for a text that is not a month.
std::vector<std::string> monthDays(std::string_view month);
// The fine for that many minutes of lateness: each started hour counts.
double lateFineFor(int64_t lateMin, const AttSettings& s);

// The day of a staff member at the instant `now`.
DayView attDay(const User& member, const std::string& date, int64_t now) REQUIRES(store().mu);
// The month object of a staff member: every day, the counts of fines and their sums by
// currency.
ojson attUserMonth(const User& member, std::string_view month, int64_t now) REQUIRES(store().mu);

// Whether the staff member marked arrival on that date, for the bot's reminders.
bool hasArrived(std::string_view userId, std::string_view date) REQUIRES(store().mu);

}  // namespace kr
