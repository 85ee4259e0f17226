/*
 * Checks attendance from the time helpers up to a person's whole month. The plain tests call hm,
 * dayAt, minutesBetween and monthDays directly, while those on the Att fixture work on a fresh
 * data folder with the store's lock held. They place marks in the live records through rec() and
 * pass a chosen instant to day(), so the results do not depend on when they run. The last two
 * tests need no store: one sorts requests into office computers and others, one feeds the decoders
 * values of the wrong type.
 */
#include "office/attendance.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "core/store.h"
#include "core/tz.h"
#include "server/att_api.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// 2025-03-03 is a Monday, the default day off.
const std::string kMon = "2025-03-03", kTue = "2025-03-04", kWed = "2025-03-05";

// Unix ms of a date and a time of day "HH:MM:SS" in the fixed zone.
int64_t at(const std::string& date, const std::string& clock) {
  // Does its own arithmetic instead of calling dayAt, so it can serve to check dayAt. The clock
  // text needs two digits in each part, since it is cut at fixed positions.
  int64_t ms = 0;
  EXPECT_TRUE(zoneMidnight(date, &ms)) << date;
  int h = std::stoi(clock.substr(0, 2)), m = std::stoi(clock.substr(3, 2)),
      s = std::stoi(clock.substr(6, 2));
  return ms + ((h * 60 + m) * 60 + s) * 1000LL;
}

TEST(hm, ReadsHoursAndMinutesLikeScanf) {
  struct Case {
    const char* text;
    int64_t h, m;
  } cases[] = {
      {"09:00", 9, 0},      {"9:5", 9, 5}, {" 18: 30", 18, 30}, {"18 :30", 18, 0},
      {"18:30abc", 18, 30}, {"10", 10, 0}, {"10-30", 10, 0},    {"-1:00", -1, 0},
      {"+7:+5", 7, 5},      {"", 0, 0},    {"ab:30", 0, 0},     {":30", 0, 0},
      {"24:60", 24, 60},
  };
  for (const Case& c : cases) {
    // Starting from -9 shows that hm itself writes the zeros when nothing can be read.
    int64_t h = -9, m = -9;
    hm(c.text, &h, &m);
    EXPECT_EQ(h, c.h) << c.text;
    EXPECT_EQ(m, c.m) << c.text;
  }
}

TEST(dayAt, MidnightOfTheZonePlusTheTime) {
  EXPECT_EQ(dayAt("2025-03-04", "09:30"), at("2025-03-04", "09:30:00"));
  EXPECT_EQ(zoneDate(dayAt("2025-03-04", "00:00")), "2025-03-04");
  EXPECT_EQ(fmtHM(dayAt("2025-03-04", "9:05")), "09:05");
  // An unreadable date leaves midnight at 0, so only the hour remains.
  EXPECT_EQ(dayAt("not a date", "01:00"), 3600 * 1000);
}

TEST(minutesBetween, WholeMinutesCutTowardZero) {
  int64_t start = at(kTue, "09:00:00");
  EXPECT_EQ(minutesBetween(start, at(kTue, "09:10:59")), 10);
  EXPECT_EQ(minutesBetween(start, at(kTue, "09:11:00")), 11);
  EXPECT_EQ(minutesBetween(at(kTue, "17:59:30"), at(kTue, "18:00:00")), 0);
  // 90 seconds backwards give -1 and not -2, as the cut is toward zero.
  EXPECT_EQ(minutesBetween(at(kTue, "18:01:30"), at(kTue, "18:00:00")), -1);
}

TEST(monthDays, EveryDateOfTheMonthOrNothing) {
  auto feb = monthDays("2024-02");
  ASSERT_EQ(feb.size(), 29u);
  EXPECT_EQ(feb.front(), "2024-02-01");
  EXPECT_EQ(feb.back(), "2024-02-29");
  EXPECT_EQ(monthDays("2025-02").size(), 28u);
  EXPECT_EQ(monthDays("2025-12").back(), "2025-12-31");
  // "2025-13" and "abcdefg" have the right length and fail as dates; "2025-03-01" is a real date
  // but too long for a month.
  for (const char* bad : {"2025-13", "2025-1", "2025/03", "", "abcdefg", "2025-03-01"}) {
    EXPECT_TRUE(monthDays(bad).empty()) << bad;
  }
}

// The attendance state of a fresh data folder with the agency's defaults.
struct Att : ::testing::Test, test::DataDirFixture {
  // The base fixture is built first, so the data folder is there when attLoad writes its defaults.
  // The early start date is set in memory only, and with Vera's creation date it lets the days of
  // March 2025 count.
  Att() {
    lock.emplace(store().mu);
    attLoad();
    attSettings().startDate = "2025-01-01";
    vera.id = "vera";
    vera.name = "Вера";
    vera.role = kRoleAgent;
    vera.created = at("2025-01-01", "12:00:00");
  }
  // Creates an empty record when the day has none, so a test can set a single field. day() only
  // looks records up.
  AttRec& rec(const std::string& date) { return attRecs()[attKey(vera.id, date)]; }
  DayView day(const std::string& date, int64_t now) { return attDay(vera, date, now); }
  // The store as after a restart, its lock held like the rest of the test.
  void reopenLocked() {
    // The lock is dropped for the restart and taken again, because the attendance functions called
    // afterwards require it.
    lock.reset();
    reopen();
    lock.emplace(store().mu);
  }
  // Optional so that reopenLocked can release and retake it. As a member of the derived class it
  // is gone before the base fixture is torn down.
  std::optional<MutexLock> lock;
  User vera;
};

TEST_F(Att, DefaultsAndStartDateAreSavedOnFirstUse) {
  // Reads the file that the constructor's attLoad saved. It holds today's date and not 2025-01-01,
  // which was never written.
  ojson saved = ojson::parse(test::readAll(dataPath(kAttFile)));
  EXPECT_EQ(saved["settings"]["start"], "09:00");
  EXPECT_EQ(saved["settings"]["startDate"], zoneDate(nowMs()));
  EXPECT_EQ(saved["recs"], ojson::object());
  // Comparing the whole text also fixes the order of the keys and shows that the empty start date
  // is written.
  EXPECT_EQ(encodeAttSettings(defaultAttSettings(false)).dump(),
            R"({"start":"09:00","end":"18:00","off":[1],"grace":10,"lateFine":100000,)"
            R"("lateCur":"сум","absFine":50,"absCur":"$","startDate":""})");
  EXPECT_EQ(encodeAttSettings(defaultAttSettings(true)).dump(),
            R"({"start":"09:00","end":"18:00","off":[7],"grace":10,"lateFine":0,)"
            R"("lateCur":"сум","absFine":0,"absCur":"сум","startDate":""})");
}

TEST_F(Att, FileWithoutStartTimeGetsTheWholeDefaultsOfATenant) {
  test::writeText(dataPath(kAttFile),
                  R"({"settings":{"start":"","end":"20:00","grace":99,"startDate":"2024-05-05"},
                      "recs":{"vera|2025-03-04":{"in":5,"inOk":true,"late":{"pardon":true}}}})");
  reopenLocked();
  {
    // The tenant is set only inside this block, so attLoad has to run here. The later
    // attSettings() call finds the state loaded and does not choose defaults again.
    test::SettingsScope tenant(Settings{.tenant = "t1"});
    attLoad();
  }
  AttSettings s = attSettings();
  EXPECT_EQ(s.end, "18:00");
  EXPECT_EQ(s.off, std::vector<int>{7});
  EXPECT_EQ(s.grace, 10);
  EXPECT_EQ(s.startDate, zoneDate(nowMs()));  // the defaults replace the stored date too
  // The record outlives the replaced settings. Its pardon had no other keys in the file; the
  // missing amount stays out and the rest are written with their defaults.
  EXPECT_EQ(encodeAttRec(rec(kTue)).dump(),
            R"({"in":5,"inOk":true,"late":{"pardon":true,"note":"","by":"","at":0}})");
  EXPECT_TRUE(hasArrived("vera", kTue));
  EXPECT_FALSE(hasArrived("vera", kWed));
}

// With a start time and a start date in the file, attLoad has nothing to fill in. Monday is a
// working day here because the file's own days off replace the default.
TEST_F(Att, KeptSettingsAreNotReplaced) {
  test::writeText(dataPath(kAttFile),
                  R"({"settings":{"start":"10:00","end":"19:00","off":[6,7],"grace":5,
                      "lateFine":1,"lateCur":"$","absFine":2,"absCur":"€","startDate":"2024-05-05"}})");
  reopenLocked();
  attLoad();
  EXPECT_EQ(attSettings().start, "10:00");
  EXPECT_EQ(attSettings().startDate, "2024-05-05");
  EXPECT_TRUE(isOff("2025-03-08"));   // Saturday
  EXPECT_TRUE(isOff("2025-03-09"));   // Sunday
  EXPECT_FALSE(isOff("2025-03-03"));  // Monday
  EXPECT_FALSE(isOff("not a date"));
}

// The fine follows all the minutes since 09:00: 270 of them give (270 + 59) / 60 = 5 started
// hours, so 500000. An early arrival gives negative minutes and no lateness.
TEST_F(Att, LatenessCountsWholeMinutesAboveGraceAndEachStartedHour) {
  struct Case {
    const char* arrival;
    const char* status;
    int64_t lateMin;
    double fine;  // 0: no lateness view
  } cases[] = {
      {"08:30:00", "work", 0, 0},       {"09:10:59", "work", 0, 0},
      {"09:11:00", "late", 11, 100000}, {"10:00:59", "late", 60, 100000},
      {"10:01:00", "late", 61, 200000}, {"13:30:00", "late", 270, 500000},
  };
  for (const Case& c : cases) {
    // Each case starts without records, so marks of the case before cannot leak in.
    attRecs().clear();
    rec(kTue).in = at(kTue, c.arrival);
    rec(kTue).inOk = true;
    // 15:00 is before the end of the day, so the missing departure is not flagged yet.
    DayView d = day(kTue, at(kTue, "15:00:00"));
    EXPECT_EQ(d.status, c.status) << c.arrival;
    EXPECT_EQ(d.lateMin, c.lateMin) << c.arrival;
    EXPECT_EQ(d.late.has_value(), c.fine != 0) << c.arrival;
    if (d.late) {
      EXPECT_EQ(d.late->autoFine, c.fine) << c.arrival;
      EXPECT_EQ(d.late->amount, c.fine) << c.arrival;
      EXPECT_EQ(d.late->cur, "сум");
    }
    EXPECT_FALSE(d.timeWarn);
    EXPECT_FALSE(d.noOut);
  }
}

// Leaving at 17:59:30 is less than a whole minute early and counts as 0. The row that arrives at
// 09:30 stays "late" after its departure, and the last row shows that yesterday is flagged at
// once, without the two hours' wait.
TEST_F(Att, DepartureEarlyMinutesNoOutAndTimeWarning) {
  struct Case {
    const char* date;
    const char* in;
    const char* out;  // "" not marked
    const char* now;  // on the day of `now`, kWed
    const char* status;
    int64_t earlyMin;
    bool noOut;
  } cases[] = {
      {kWed.c_str(), "09:00:00", "17:59:30", "19:00:00", "done", 0, false},
      {kWed.c_str(), "09:00:00", "17:58:00", "19:00:00", "done", 2, false},
      {kWed.c_str(), "09:30:00", "17:00:00", "19:00:00", "late", 60, false},
      {kWed.c_str(), "09:00:00", "", "20:00:00", "work", 0, false},
      {kWed.c_str(), "09:00:00", "", "20:00:01", "work", 0, true},
      {kTue.c_str(), "09:00:00", "", "08:00:00", "work", 0, true},  // yesterday
  };
  for (const Case& c : cases) {
    attRecs().clear();
    rec(c.date).in = at(c.date, c.in);
    rec(c.date).inOk = true;
    // outOk is left false on purpose, so the warning must appear exactly in the rows with a
    // departure.
    if (*c.out) rec(c.date).out = at(c.date, c.out);
    DayView d = day(c.date, at(kWed, c.now));
    EXPECT_EQ(d.status, c.status) << c.out << " " << c.now;
    EXPECT_EQ(d.earlyMin, c.earlyMin) << c.out << " " << c.now;
    EXPECT_EQ(d.noOut, c.noOut) << c.out << " " << c.now;
    EXPECT_EQ(d.timeWarn, *c.out != 0) << "departure marked without a trusted clock";
  }
}

TEST_F(Att, DaysWithoutArrival) {
  EXPECT_EQ(day(kWed, at(kTue, "23:00:00")).status, "future");
  EXPECT_EQ(day(kTue, at(kTue, "17:59:59")).status, "wait");
  DayView absent = day(kTue, at(kTue, "18:00:00"));
  EXPECT_EQ(absent.status, "absent");
  ASSERT_TRUE(absent.absent);
  EXPECT_EQ(absent.absent->autoFine, 50);
  EXPECT_EQ(absent.absent->cur, "$");
  // 08:00 is earlier than the end of work, but the day asked about is already yesterday, so it no
  // longer waits.
  EXPECT_EQ(day(kTue, at(kWed, "08:00:00")).status, "absent");
  EXPECT_EQ(day(kMon, at(kWed, "08:00:00")).status, "off");
  EXPECT_FALSE(day(kMon, at(kWed, "08:00:00")).absent);

  attSettings().startDate = kWed;
  DayView before = day(kTue, at(kWed, "12:00:00"));
  EXPECT_EQ(before.status, "before");
  EXPECT_FALSE(before.absent);
  // Puts the start date back, so that only the creation date can make the next day "before".
  attSettings().startDate = "2025-01-01";
  vera.created = at(kWed, "10:00:00");
  EXPECT_EQ(day(kTue, at(kWed, "12:00:00")).status, "before");
  // Vera was created at 10:00 that day, but the rule compares dates, so the whole day counts.
  EXPECT_EQ(day(kWed, at(kWed, "12:00:00")).status, "wait");
}

// Both records leave inOk false, hence the time warning on the day off.
TEST_F(Att, ArrivalOnADayOffOrBeforeTheStartCountsNoLateness) {
  rec(kMon).in = at(kMon, "11:00:00");
  DayView off = day(kMon, at(kMon, "12:00:00"));
  EXPECT_EQ(off.status, "off");
  EXPECT_EQ(off.lateMin, 0);
  EXPECT_FALSE(off.late);
  EXPECT_TRUE(off.timeWarn);
  attSettings().startDate = kWed;
  rec(kTue).in = at(kTue, "11:00:00");
  rec(kTue).out = at(kTue, "12:00:00");
  DayView before = day(kTue, at(kWed, "12:00:00"));
  EXPECT_EQ(before.status, "before");
  EXPECT_FALSE(before.late);
  // From 12:00 to 18:00 is 360 minutes. Early leaving is computed even on days that carry no
  // lateness or absence.
  EXPECT_EQ(before.earlyMin, 360);
}

TEST_F(Att, HeadsChangesAndTheMonthSums) {
  rec(kTue).in = at(kTue, "09:30:00");  // one hour's fine
  rec("2025-03-06").in = at("2025-03-06", "10:30:00");
  // 90 minutes late are two started hours, 200000 by the rules, which the pardon brings to 0.
  // `changed` stays false because no amount was set.
  rec("2025-03-06").late = AttFine{std::nullopt, true, "пробки", "Анна", 1};
  rec("2025-03-07").in = at("2025-03-07", "09:20:00");
  rec("2025-03-07").late = AttFine{25000, false, "", "Анна", 1};
  // A record that holds only a changed absence fine; without an arrival the day is still absent.
  rec(kWed).absent = AttFine{12.5, false, "справка", "Анна", 1};

  DayView pardoned = day("2025-03-06", at("2025-03-08", "12:00:00"));
  ASSERT_TRUE(pardoned.late);
  EXPECT_EQ(pardoned.late->autoFine, 200000);
  EXPECT_EQ(pardoned.late->amount, 0);
  EXPECT_TRUE(pardoned.late->pardon);
  EXPECT_FALSE(pardoned.late->changed);
  EXPECT_EQ(pardoned.late->note, "пробки");
  EXPECT_EQ(pardoned.late->by, "Анна");

  ojson month = attUserMonth(vera, "2025-03", at("2025-03-08", "12:00:00"));
  EXPECT_EQ(month["id"], "vera");
  EXPECT_EQ(month["name"], "Вера");
  // Days still to come are included, so the index is the day of the month less one: days[4] is
  // 03-05.
  EXPECT_EQ(month["days"].size(), 31u);
  EXPECT_EQ(
      month["days"][4]["absent"].dump(),
      R"({"auto":50,"amount":12.5,"cur":"$","pardon":false,"changed":true,"note":"справка","by":"Анна"})");
  // Absent on 03-01, 03-02 and 03-05 (changed to 12.5); 03-03 is off; 03-08 is today, before
  // the end of the day. Late on 03-04 (auto), 03-06 (pardoned) and 03-07 (changed to 25000).
  EXPECT_EQ(month["days"][0]["status"], "absent");
  EXPECT_EQ(month["days"][7]["status"], "wait");
  // The pardoned day still counts as a lateness, though it adds nothing to the sum.
  EXPECT_EQ(month["lates"], 3);
  EXPECT_EQ(month["absents"], 3);
  // In $, 50 + 50 + 12.5 make 112.5; in сум, 100000 + 0 + 25000 make 125000. Each currency is
  // summed on its own.
  EXPECT_EQ(month["fines"].dump(), R"({"$":112.5,"сум":125000})");
}

// The rows show which sign wins. A local address without forwarding headers passes even with a
// phone's User-Agent, while a forwarded request is judged by its other headers. X-KR-Client with
// the value "desktop" passes even beside X-KR-Web, which otherwise refuses, and the value "web"
// does not help.
TEST(fromDesktop, OfficeComputersYesPhonesAndBrowsersNo) {
  struct Case {
    const char* what;
    const char* addr;
    std::vector<std::pair<std::string, std::string>> headers;
    bool allowed;
  } cases[] = {
      {"this computer",
       "127.0.0.1",
       {{"Host", "127.0.0.1:47816"}, {"User-Agent", "Mozilla/5.0 (iPhone) Mobile"}},
       true},
      {"agent computer", "10.0.0.7", {{"X-KR-Client", "desktop"}, {"X-KR-Web", "1"}}, true},
      {"tunnel to an agent computer",
       "127.0.0.1",
       {{"X-Forwarded-For", "1.2.3.4"}, {"X-KR-Client", "desktop"}},
       true},
      {"desktop browser",
       "10.0.0.7",
       {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0) Chrome/120"}},
       true},
      {"page in a browser", "10.0.0.7", {{"X-KR-Web", "1"}}, false},
      {"through the tunnel",
       "127.0.0.1",
       {{"Cf-Connecting-Ip", "1.2.3.4"}, {"X-KR-Web", "1"}},
       false},
      {"phone",
       "10.0.0.7",
       {{"User-Agent", "Mozilla/5.0 (Linux; Android 14) Mobile Safari"}},
       false},
      {"iPad", "10.0.0.7", {{"User-Agent", "Mozilla/5.0 (iPad; CPU OS 17_0)"}}, false},
      {"Telegram", "10.0.0.7", {{"User-Agent", "TelegramBot (like TwitterBot)"}}, false},
      {"other client header", "10.0.0.7", {{"X-KR-Client", "web"}, {"X-KR-Web", "1"}}, false},
  };
  for (const Case& c : cases) {
    Request req;
    req.remoteAddr = c.addr;
    for (const auto& [k, v] : c.headers) req.headers.emplace(k, v);
    EXPECT_EQ(fromDesktop(req), c.allowed) << c.what;
  }
}

// Keys in any case; a value of another type fails the record but keeps the fields that fit.
TEST(decodeAttRec, WrongTypeFailsButKeepsWhatFits) {
  AttRec r;
  // "IN" and "Amount" match in spite of their case, null counts as no fine and does not fail the
  // record, and the unknown key "other" is ignored.
  EXPECT_TRUE(decodeAttRec(json::parse(R"({"IN":5,"inReason":"метро","late":{"Amount":7},)"
                                       R"("absent":null,"other":[1]})"),
                           &r));
  EXPECT_EQ(r.in, 5);
  EXPECT_EQ(r.inReason, "метро");
  ASSERT_TRUE(r.late);
  EXPECT_EQ(r.late->amount, 7.0);
  EXPECT_FALSE(r.absent);
  EXPECT_EQ(
      dumpJSON(encodeAttRec(r)),
      R"({"in":5,"inReason":"метро","late":{"amount":7,"pardon":false,"note":"","by":"","at":0}})");

  AttRec odd;
  // 1.5 is no whole number, so `in` stays 0, but the fields after it are still read.
  EXPECT_FALSE(
      decodeAttRec(json::parse(R"({"in":1.5,"out":9,"inOk":"yes","late":{"at":"x"}})"), &odd));
  EXPECT_EQ(odd.in, 0);
  EXPECT_EQ(odd.out, 9);
  EXPECT_FALSE(odd.inOk);
  EXPECT_TRUE(odd.late);  // an object, though one of its fields did not fit
  // A fine given as a plain number is refused, unlike the null above.
  EXPECT_FALSE(decodeAttRec(json::parse(R"({"absent":3})"), &odd));

  AttSettings s;
  // Filled beforehand to show that the list is replaced, not added to. The text "2" fails the
  // record, yet 1 and 3 around it are kept.
  s.off = {6, 7};
  EXPECT_FALSE(
      decodeAttSettings(json::parse(R"({"start":"09:00","off":[1,"2",3],"lateFine":"5"})"), &s));
  EXPECT_EQ(s.start, "09:00");
  EXPECT_EQ(s.off, (std::vector<int>{1, 3}));
  EXPECT_EQ(s.lateFine, 0);
}

}  // namespace
}  // namespace kr
