// Attendance through the real executable, its clock set by a loopback trace page: lateness and
// early departure boundaries, reasons, day statuses, the head's fine changes and settings,
// where marks may come from, and the heads' Telegram notices.
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/cloud_server.h"
#include "tests/fakes/time_server.h"
#include "tests/tg_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// The attendance file in the server's data directory. The tests write it before the start and read
// it back after marks, so the name must match the server's exactly.
const char* kAttFile = "Лавента - табель.json";
// One length fits each day because the zone is a fixed offset, kZoneOffsetSec, with no clock
// changes.
constexpr int64_t kDayMs = 24 * 3600 * 1000;

// Steps from local midnight by whole days; n may be negative. Month and year ends need no care,
// since the date is rebuilt from milliseconds.
std::string addDays(const std::string& date, int n) {
  int64_t ms = 0;
  EXPECT_TRUE(zoneMidnight(date, &ms)) << date;
  return zoneDate(ms + n * kDayMs);
}

// 1 = Monday … 7 = Sunday.
int weekday(const std::string& date) {
  int64_t ms = 0;
  zoneMidnight(date, &ms);
  // Adding the offset turns local midnight into a whole number of days since 1970-01-01, a
  // Thursday. Day 0 gives (0 + 3) % 7 + 1 = 4; 2025-03-04 is day 20151 and gives 2, a Tuesday.
  int64_t days = (ms + kZoneOffsetSec * 1000) / kDayMs;
  return static_cast<int>((days + 3) % 7) + 1;
}

// A Tuesday at least two weeks ahead: after the accounts' creation, whatever today is.
std::string aTuesday() {
  // The loop moves on by six days at most, so the result lies 14 to 20 days ahead. The tests rely
  // on the weekday: day - 1 is the Monday off, day - 3 a Saturday and day + 6 the next Monday.
  std::string d = addDays(zoneDate(nowMs()), 14);
  while (weekday(d) != 2) d = addDays(d, 1);
  return d;
}

// The clock must be zero-padded HH:MM:SS, because its parts are cut at fixed positions. "09:10:30"
// gives (9 * 60 + 10) * 60 + 30 = 33030 seconds, so 33030000 ms after local midnight.
int64_t at(const std::string& date, const std::string& clock) {
  int64_t ms = 0;
  EXPECT_TRUE(zoneMidnight(date, &ms)) << date;
  int h = std::stoi(clock.substr(0, 2)), m = std::stoi(clock.substr(3, 2)),
      s = std::stoi(clock.substr(6, 2));
  return ms + ((h * 60 + m) * 60 + s) * 1000LL;
}

// Turns "2025-03-04" into "04.03.2025", the form used in journal entries.
std::string dmy(const std::string& date) {
  return date.substr(8, 2) + "." + date.substr(5, 2) + "." + date.substr(0, 4);
}

// The attendance file with the agency's default rules and a chosen first day.
std::string attFile(const std::string& startDate) {
  // Doubled braces are literal ones for fmt; the single {} takes the first day. The tests' numbers
  // rest on these rules: Monday off, 10 minutes of grace, 100000 for each started hour of lateness
  // and 50 $ for an absence.
  return fmt::format(
      R"({{"settings":{{"start":"09:00","end":"18:00","off":[1],"grace":10,"lateFine":100000,)"
      R"("lateCur":"сум","absFine":50,"absCur":"$","startDate":"{}"}},"recs":{{}}}})",
      startDate);
}

// Sets the trace page to `ms`, restarts the server and waits until its clock has read it.
// Every boundary below leaves half a minute for the time this takes.
void restartAt(CloudServer& s, test::FakeTimeServer& clock, int64_t ms, const std::string& token) {
  // The page gives seconds with a fraction, so the milliseconds are padded to three digits: 5 ms
  // must read .005, not .5. The page is set before the restart so that the new process finds the
  // new time, and the token must stay valid across the restart.
  clock.setTrace(200, test::tracePage(fmt::format("{}.{:03d}", ms / 1000, ms % 1000)));
  s.restart();
  // Polls up to 400 times with 50 ms pauses, about 20 seconds besides the calls themselves.
  for (int i = 0; i < 400; i++) {
    json me = body(s.call("GET", "/api/att/me", token));
    if (me.is_object() && me["timeOk"] == true) {
      // The clock runs on from the page's time, so it may be later than ms but not earlier. The 20
      // second limit keeps a slow run from crossing a minute boundary and failing later for an
      // unclear reason.
      int64_t now = me["now"];
      ASSERT_GE(now, ms);
      ASSERT_LT(now, ms + 20000) << "the clock took too long to read the trace page";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FAIL() << "the server's clock did not sync";
}

// One head and three agents on a server whose clock the test sets. A test moves time with setNow,
// sends marks as an agent, then reads the day views and the journal.
struct AttApi : ::testing::Test {
  AttApi() : s(clock.env()) {}
  void SetUp() override {
    // Must come before anything else uses the server: without a file it would save settings of its
    // own with today as the first day. Tracking starts on the Saturday before the test's Tuesday.
    test::writeText(s.file(kAttFile), attFile(addDays(day, -3)));
    head = s.headToken("Анна", "1234");
    // The order matters: ids and the month view's users are later read by position.
    for (const char* name : {"Вера", "Олег", "Ира"}) {
      auto r = s.call("POST", "/api/users", head, {{"name", name}, {"password", "1234"}});
      ASSERT_EQ(r->status, 200) << r->body;
      ids.push_back(body(r)["id"]);
    }
    vera = s.login("Вера", "1234");
    oleg = s.login("Олег", "1234");
    ira = s.login("Ира", "1234");
  }
  // Each call restarts the server, so what a test checks afterwards has also survived on disk. The
  // parameter hides the fixture's time server, hence this->clock.
  void setNow(const std::string& date, const std::string& clock) {
    restartAt(s, this->clock, at(date, clock), head);
  }
  // The path is "in" or "out". A reason is always sent, and an empty one counts as none.
  httplib::Result mark(const std::string& path, const std::string& token,
                       const std::string& reason = "") {
    return s.call("POST", "/api/att/" + path, token, {{"reason", reason}});
  }
  // Newest first: the tests read entry 0 right after an action to see what it wrote.
  json journal() { return body(s.call("GET", "/api/log", head))["items"]; }
  json me(const std::string& token, const std::string& month = "") {
    return body(s.call("GET", "/api/att/me" + (month.empty() ? "" : "?month=" + month), token));
  }
  // The day view of the date in a month object.
  static json dayOf(const json& month, const std::string& date) {
    for (const json& d : month["days"]) {
      if (d["date"] == date) return d;
    }
    // A null has no status equal to any expected text, so a missing date fails the comparison
    // instead of crashing the test.
    return nullptr;
  }

  // The time server is declared before the CloudServer because the latter is built from its env();
  // members are built in this order and destroyed in reverse.
  test::FakeTimeServer clock;
  CloudServer s;
  std::string day = aTuesday();
  std::string head, vera, oleg, ira;
  std::vector<std::string> ids;  // Вера, Олег, Ира
};

// Lateness is in whole minutes from 09:00, rounded down: 09:10:30 is 10 and passes, 09:11:05 is 11
// and does not. The grace only decides whether someone is late; once it is exceeded, all 11
// minutes count, not the one beyond it.
TEST_F(AttApi, LatenessBoundariesAndReasons) {
  setNow(day, "09:10:30");  // 10 minutes 30 seconds: within the grace
  auto onTime = mark("in", vera);
  ASSERT_EQ(onTime->status, 200) << onTime->body;
  json r = body(onTime);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["today"]["status"], "work");
  EXPECT_FALSE(r["today"].contains("lateMin"));
  EXPECT_FALSE(r["today"].contains("timeWarn"));
  EXPECT_EQ(journal()[0]["d"], "Пришёл на работу в 09:10");
  EXPECT_EQ(journal()[0]["k"], "att");
  EXPECT_EQ(journal()[0]["n"], "Вера");

  setNow(day, "09:11:05");
  // Blanks are no reason, so this gets 409 with the figures the program needs to ask for one.
  // Nothing is recorded, or the next call would be refused as a second arrival.
  auto need = mark("in", oleg, "   ");
  EXPECT_EQ(need->status, 409);
  EXPECT_EQ(body(need),
            (json{{"error", "need_reason"}, {"lateMin", 11}, {"fine", 100000}, {"cur", "сум"}}));
  auto late = mark("in", oleg, " пробки ");
  ASSERT_EQ(late->status, 200) << late->body;
  EXPECT_EQ(body(late)["today"]["status"], "late");
  EXPECT_EQ(body(late)["today"]["lateMin"], 11);
  EXPECT_EQ(body(late)["today"]["inReason"], "пробки");
  EXPECT_EQ(body(late)["today"]["late"]["auto"], 100000);
  EXPECT_EQ(journal()[0]["d"], "Пришёл на работу в 09:11 — опоздание 11 мин. Причина: пробки");
  // A repeated mark is refused even with a reason, and the error gives the first mark's time.
  auto again = mark("in", oleg, "x");
  EXPECT_EQ(again->status, 400);
  EXPECT_EQ(body(again)["error"], "Вы уже отметили приход сегодня в 09:11");

  setNow(day, "10:01:05");
  // 61 minutes reach into a second hour, so the fine is 2 * 100000.
  auto twoHours = mark("in", ira);
  EXPECT_EQ(body(twoHours)["lateMin"], 61);
  EXPECT_EQ(body(twoHours)["fine"], 200000);

  // The marks are in the file with the trusted-clock flag.
  json file = json::parse(test::readAll(s.file(kAttFile)));
  // Records are keyed by user id and date joined with a bar. Олег's is there, while Ира's refused
  // mark must have left none.
  json rec = file["recs"][ids[1] + "|" + day];
  EXPECT_EQ(rec["inOk"], true);
  EXPECT_EQ(rec["inReason"], "пробки");
  EXPECT_EQ(zoneClock(rec["in"]), "09:11");
  EXPECT_FALSE(file["recs"].contains(ids[2] + "|" + day));
}

// Leaving early is counted in whole minutes before 18:00, rounded down, and even one asks for a
// reason. At 17:57:30 there are 150 seconds left, which makes 2 minutes; at 17:59:30 the 30
// seconds make 0 and need no reason.
TEST_F(AttApi, EarlyDepartureHasNoGrace) {
  setNow(day, "09:00:30");
  EXPECT_EQ(mark("in", vera)->status, 200);
  EXPECT_EQ(mark("in", oleg)->status, 200);
  // Ира never arrived. That is reported before the early hour is looked at, so she gets 400 and
  // not a request for a reason.
  auto noArrival = mark("out", ira);
  EXPECT_EQ(noArrival->status, 400);
  EXPECT_EQ(body(noArrival)["error"], "Сначала отметьте приход");

  setNow(day, "17:57:30");
  auto need = mark("out", vera);
  EXPECT_EQ(need->status, 409);
  EXPECT_EQ(body(need), (json{{"error", "need_reason"}, {"earlyMin", 2}}));
  auto early = mark("out", vera, "врач");
  ASSERT_EQ(early->status, 200) << early->body;
  EXPECT_EQ(body(early)["today"]["status"], "done");
  EXPECT_EQ(body(early)["today"]["earlyMin"], 2);
  EXPECT_EQ(body(early)["today"]["outReason"], "врач");
  EXPECT_EQ(journal()[0]["d"], "Ушёл с работы в 17:57 — раньше на 2 мин. Причина: врач");
  // The refusal quotes the recorded 17:57, so the first departure and its reason stand.
  EXPECT_EQ(body(mark("out", vera, "x"))["error"], "Вы уже отметили уход сегодня в 17:57");

  setNow(day, "17:59:30");
  auto onTime = mark("out", oleg);
  ASSERT_EQ(onTime->status, 200) << onTime->body;
  EXPECT_FALSE(body(onTime)["today"].contains("earlyMin"));
  EXPECT_EQ(journal()[0]["d"], "Ушёл с работы в 17:59");
}

// Walks one Tuesday forward in time, from noon to past closing and on to the next Monday, and
// checks how the same records read at each hour. Вера does not come on Tuesday; Олег comes late
// and never marks his departure.
TEST_F(AttApi, DayStatusesThroughTheMonth) {
  std::string month = day.substr(0, 7);
  setNow(day, "12:00:00");
  EXPECT_EQ(mark("in", oleg, "поздно")->status, 200);
  json m = me(vera, month);
  EXPECT_EQ(m["timeOk"], true);
  EXPECT_EQ(m["workday"], true);
  EXPECT_EQ(m["tracked"], true);
  EXPECT_EQ(m["canMark"], true);
  EXPECT_EQ(m["settings"]["startDate"], addDays(day, -3));
  // The workday is still running, so a missing arrival is not yet an absence.
  EXPECT_EQ(m["today"]["status"], "wait");
  // The head has no attendance of her own, and so the month view lists three people, not four.
  EXPECT_EQ(me(head)["tracked"], false);

  json mon = body(s.call("GET", "/api/att?month=" + month, head));
  EXPECT_EQ(mon["today"], day);
  EXPECT_EQ(mon["month"], month);
  ASSERT_EQ(mon["users"].size(), 3u);  // agents only, in staff order
  EXPECT_EQ(mon["users"][0]["name"], "Вера");
  EXPECT_EQ(mon["users"][2]["name"], "Ира");
  json vm = mon["users"][0];
  // The view holds a single month, and the Tuesday may fall near its start, so each neighbouring
  // date is checked only if it is in that month. For 2025-03-04, day - 4 is 28 February and is
  // skipped, while day - 3 is 1 March and is checked.
  if (month == addDays(day, -4).substr(0, 7)) {
    EXPECT_EQ(dayOf(vm, addDays(day, -4))["status"], "before");  // before the first day
    EXPECT_FALSE(dayOf(vm, addDays(day, -4)).contains("absent"));
  }
  // Saturday is a workday under these settings, where only Monday is off, so a past one without a
  // mark costs the full 50 $.
  if (month == addDays(day, -3).substr(0, 7)) {
    json sat = dayOf(vm, addDays(day, -3));
    EXPECT_EQ(sat["status"], "absent");
    EXPECT_EQ(sat["absent"]["auto"], 50);
    EXPECT_EQ(sat["absent"]["cur"], "$");
  }
  if (month == addDays(day, -1).substr(0, 7)) {
    EXPECT_EQ(dayOf(vm, addDays(day, -1))["status"], "off");  // Monday
  }
  if (month == addDays(day, 1).substr(0, 7)) {
    EXPECT_EQ(dayOf(vm, addDays(day, 1))["status"], "future");
  }
  EXPECT_EQ(body(s.call("GET", "/api/att?month=" + month, vera))["error"],
            "Доступно только руководителю");

  // Half a minute after closing, "wait" has become "absent". Олег's missing departure is not
  // flagged yet; by 20:00:30 it is.
  setNow(day, "18:00:30");
  json today = me(vera)["today"];
  EXPECT_EQ(today["status"], "absent");
  EXPECT_EQ(today["absent"]["amount"], 50);
  EXPECT_FALSE(me(oleg)["today"].contains("noOut"));

  setNow(day, "20:00:30");
  EXPECT_EQ(me(oleg)["today"]["noOut"], true);

  // On a day off an arrival at 11:00 needs no reason and is not late, yet the journal still
  // records it.
  std::string monday = addDays(day, 6);
  setNow(monday, "11:00:30");
  EXPECT_EQ(me(vera)["workday"], false);
  auto off = mark("in", vera);
  ASSERT_EQ(off->status, 200) << off->body;
  EXPECT_EQ(body(off)["today"]["status"], "off");
  EXPECT_FALSE(body(off)["today"].contains("lateMin"));
  EXPECT_EQ(journal()[0]["d"], "Пришёл на работу в 11:00");
  // Asks for the Tuesday's own month, since the Monday may already be in the next one. The flag
  // must outlast the day itself.
  json olegDay = dayOf(me(oleg, day.substr(0, 7))["month"], day);
  EXPECT_EQ(olegDay["status"], "late");
  EXPECT_EQ(olegDay["noOut"], true);
}

// Each request replaces the earlier change as a whole and is not merged into it. The automatic
// fine, 200000 for 61 minutes, is reported unchanged beside the amount in force, so the head can
// always return to it.
TEST_F(AttApi, HeadChangesFinesAndTheJournalSaysHow) {
  setNow(day, "10:01:05");
  ASSERT_EQ(mark("in", vera, "пробки")->status, 200);
  std::string vid = ids[0];
  // Fills in Вера, the Tuesday and, unless given, the lateness kind, so a call states only what
  // changes. It returns the day as it stands after the change.
  auto fine = [&](json change) {
    change["user"] = vid;
    change["date"] = day;
    if (!change.contains("kind")) change["kind"] = "late";
    auto r = s.call("POST", "/api/att/fine", head, change);
    EXPECT_EQ(r->status, 200) << r->body;
    return body(r)["day"];
  };
  std::string prefix = "💰 Штраф за опоздание " + dmy(day) + ": ";

  json d = fine({{"amount", 150000}});
  EXPECT_EQ(d["late"], (json{{"auto", 200000},
                             {"amount", 150000},
                             {"cur", "сум"},
                             {"pardon", false},
                             {"changed", true},
                             {"by", "Анна"}}));
  EXPECT_EQ(journal()[0]["d"], prefix + "изменён на 150000");
  EXPECT_EQ(journal()[0]["a"], "price");
  EXPECT_EQ(journal()[0]["u"], "Анна");
  EXPECT_EQ(journal()[0]["n"], "Вера");

  // A pardon brings the amount to 0 but leaves auto as it was. It also drops the 150000 set
  // before.
  d = fine({{"pardon", true}, {"note", "  пробки на кольцевой  "}});
  EXPECT_EQ(d["late"]["amount"], 0);
  EXPECT_EQ(d["late"]["auto"], 200000);
  EXPECT_EQ(d["late"]["pardon"], true);
  EXPECT_EQ(d["late"]["note"], "пробки на кольцевой");
  EXPECT_EQ(journal()[0]["d"], prefix + "помилован (пробки на кольцевой)");

  // With only a note sent, the pardon is gone and the amount is automatic again.
  d = fine({{"note", "уточнить"}});
  EXPECT_EQ(d["late"]["amount"], 200000);
  EXPECT_EQ(d["late"]["note"], "уточнить");
  EXPECT_EQ(journal()[0]["d"], prefix + " (уточнить)");

  // An empty change removes the record of the head's action: "changed" turns false and neither
  // "by" nor "note" remains.
  d = fine({{"amount", nullptr}, {"pardon", false}, {"note", " "}});
  EXPECT_EQ(d["late"], (json{{"auto", 200000},
                             {"amount", 200000},
                             {"cur", "сум"},
                             {"pardon", false},
                             {"changed", false}}));
  EXPECT_EQ(journal()[0]["d"], prefix + "вернул автоматический");

  // An absence a few days back, changed to a fraction.
  std::string sat = addDays(day, -3);
  auto r = s.call("POST", "/api/att/fine", head,
                  {{"user", vid}, {"date", sat}, {"kind", "absent"}, {"amount", 12.5}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body(r)["day"]["absent"]["amount"], 12.5);
  EXPECT_EQ(journal()[0]["d"], "💰 Штраф за пропуск " + dmy(sat) + ": изменён на 12.5");

  // Saturday and Sunday are both missed workdays, Monday is off and on Tuesday Вера came, which
  // makes 2. If Sunday already belongs to the next month, Saturday's month has 1. A changed fine
  // still counts as an absence.
  json users = body(s.call("GET", "/api/att?month=" + sat.substr(0, 7), head))["users"];
  EXPECT_EQ(users[0]["absents"], sat.substr(0, 7) == addDays(day, -2).substr(0, 7) ? 2 : 1);

  // A wrong type, an unknown user or kind, or a date without leading zeros is bad data; a number
  // out of range is a bad amount. One above ten billion is already too much.
  struct Case {
    json change;
    int status;
    const char* error;
  } refused[] = {
      {{{"user", "nobody"}, {"date", day}, {"kind", "late"}}, 400, "Неверные данные"},
      {{{"user", ""}, {"date", day}, {"kind", "late"}}, 400, "Неверные данные"},
      {{{"user", vid}, {"date", "2025-3-1"}, {"kind", "late"}}, 400, "Неверные данные"},
      {{{"user", vid}, {"date", day}, {"kind", "early"}}, 400, "Неверные данные"},
      {{{"user", vid}, {"date", day}, {"kind", "late"}, {"amount", "100"}}, 400, "Неверные данные"},
      {{{"user", vid}, {"date", day}, {"kind", "late"}, {"amount", -1}}, 400, "Неверная сумма"},
      {{{"user", vid}, {"date", day}, {"kind", "late"}, {"amount", 10000000001.0}},
       400,
       "Неверная сумма"},
  };
  for (const Case& c : refused) {
    auto res = s.call("POST", "/api/att/fine", head, c.change);
    EXPECT_EQ(res->status, c.status) << c.change;
    EXPECT_EQ(body(res)["error"], c.error) << c.change;
  }
  // Вера asks about her own fine, so being its subject gives no right to change it.
  auto agent =
      s.call("POST", "/api/att/fine", vera, {{"user", vid}, {"date", day}, {"kind", "late"}});
  EXPECT_EQ(agent->status, 403);
}

// Sends the same calls with different headers and checks that canMark in the view agrees with what
// the mark routes do. It is 08:50, before the workday starts, so an accepted arrival needs no
// reason.
TEST_F(AttApi, MarksComeOnlyFromOfficeComputers) {
  setNow(day, "08:50:00");
  const std::string phone = "Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36";
  const std::string desktop = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0";
  // The cases differ by few headers so that each shows what decides. X-KR-Client lets in even a
  // phone's User-Agent; X-KR-Web shuts out a desktop one. Without a forwarded address the call
  // comes from this computer and passes despite both a phone's User-Agent and X-KR-Web.
  struct Case {
    const char* what;
    httplib::Headers headers;
    bool allowed;
  } cases[] = {
      {"phone on the internet", {{"X-Forwarded-For", "5.6.7.8"}, {"User-Agent", phone}}, false},
      {"Telegram mini-app",
       {{"X-Forwarded-For", "5.6.7.8"},
        {"User-Agent", "Mozilla/5.0 (Windows NT 10.0) TelegramDesktop/5.0"}},
       false},
      {"page in a browser",
       {{"X-Forwarded-For", "5.6.7.8"}, {"X-KR-Web", "1"}, {"User-Agent", desktop}},
       false},
      {"through the tunnel", {{"Cf-Connecting-Ip", "5.6.7.8"}, {"User-Agent", phone}}, false},
      {"agent computer",
       {{"X-Forwarded-For", "5.6.7.8"}, {"X-KR-Client", "desktop"}, {"User-Agent", phone}},
       true},
      {"program on a desktop", {{"X-Forwarded-For", "5.6.7.8"}, {"User-Agent", desktop}}, true},
      {"this computer", {{"User-Agent", phone}, {"X-KR-Web", "1"}}, true},
  };
  // A person can arrive once a day, so each of the three allowed cases uses up a token. A fourth
  // such case needs another agent.
  std::string tokens[] = {vera, oleg, ira};
  size_t next = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(body(s.call("GET", "/api/att/me", vera, nullptr, c.headers))["canMark"], c.allowed)
        << c.what;
    if (c.allowed) {
      ASSERT_LT(next, 3u);
      auto r = s.call("POST", "/api/att/in", tokens[next++], {{"reason", ""}}, c.headers);
      EXPECT_EQ(r->status, 200) << c.what << " " << r->body;
      continue;
    }
    // Вера has not arrived yet, so a departure would otherwise get 400; the 403 shows that the
    // place is checked first.
    for (const char* path : {"/api/att/in", "/api/att/out"}) {
      auto r = s.call("POST", path, vera, {{"reason", "x"}}, c.headers);
      EXPECT_EQ(r->status, 403) << c.what;
      EXPECT_EQ(body(r)["error"],
                "Отметить приход и уход можно только в программе на рабочем компьютере")
          << c.what;
    }
  }
}

TEST(AttSettingsApi, ValidatesStoresAndJournals) {
  CloudServer s;  // a clock that never syncs: marks are still taken, flagged
  std::string head = s.headToken("Анна", "1234");
  ASSERT_EQ(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}})->status,
            200);
  std::string vera = s.login("Вера", "1234");
  // Kept to compare with later: refused changes must leave it as it is, and its first day must
  // survive an accepted one.
  json stored = body(s.call("GET", "/api/att/me", vera))["settings"];
  EXPECT_EQ(stored["startDate"], zoneDate(nowMs()));
  EXPECT_TRUE(test::exists(s.file(kAttFile)));  // the first day is saved on first use

  // Valid as a whole but in need of tidying, see want below. It also serves as the base for the
  // refused cases.
  json good = {{"start", "9:5"},  {"end", "18:00"},      {"off", {0, 6, 7, 8, 6}},
               {"grace", 0},      {"lateFine", 1000000}, {"lateCur", "USD"},
               {"absFine", 12.5}, {"absCur", "€"},       {"startDate", "2000-01-01"}};
  // Each change is laid over the good settings, so just the named field can cause the refusal.
  // Equal start and end are refused like reversed ones, 24:00 is no valid time, and a fractional
  // grace is bad data, not a bad sum.
  struct Case {
    json change;
    const char* error;
  } refused[] = {
      {{{"start", "09:00"}, {"end", "08:00"}}, "Проверьте время начала и конца рабочего дня"},
      {{{"start", "09:00"}, {"end", "09:00"}}, "Проверьте время начала и конца рабочего дня"},
      {{{"start", "09:00"}, {"end", "24:00"}}, "Проверьте время начала и конца рабочего дня"},
      {{{"start", "09:60"}}, "Проверьте время начала и конца рабочего дня"},
      {{{"start", "-1:00"}}, "Проверьте время начала и конца рабочего дня"},
      {{{"grace", 181}}, "Проверьте суммы штрафов"},
      {{{"grace", -1}}, "Проверьте суммы штрафов"},
      {{{"lateFine", -1}}, "Проверьте суммы штрафов"},
      {{{"absFine", -0.5}}, "Проверьте суммы штрафов"},
      {{{"grace", 10.5}}, "Неверные данные"},
      {{{"off", "1"}}, "Неверные данные"},
      {{{"lateFine", "100"}}, "Неверные данные"},
  };
  for (const Case& c : refused) {
    json body_ = good;
    body_.update(c.change);
    auto r = s.call("PUT", "/api/att/settings", head, body_);
    EXPECT_EQ(r->status, 400) << body_;
    EXPECT_EQ(body(r)["error"], c.error) << body_;
  }
  // Goes through the HTTP client directly, as the body must be broken JSON.
  auto notJson = s.client->Put("/api/att/settings", {{"X-Token", head}}, "{", "application/json");
  EXPECT_EQ(body(notJson)["error"], "Неверные данные");
  EXPECT_EQ(s.call("PUT", "/api/att/settings", vera, good)->status, 403);
  // None of the refused requests, the agent's included, may have stored part of its values.
  EXPECT_EQ(body(s.call("GET", "/api/att/me", vera))["settings"], stored);

  auto r = s.call("PUT", "/api/att/settings", head, good);
  ASSERT_EQ(r->status, 200) << r->body;
  // Times are padded, so "9:5" becomes 09:05. Days 0 and 8 are dropped, but the repeated 6 stays.
  // The unknown currency USD becomes "сум", and the sent first day is ignored in favour of the
  // stored one.
  json want = {{"start", "09:05"}, {"end", "18:00"},      {"off", {6, 7, 6}},
               {"grace", 0},       {"lateFine", 1000000}, {"lateCur", "сум"},
               {"absFine", 12.5},  {"absCur", "€"},       {"startDate", stored["startDate"]}};
  EXPECT_EQ(body(r), want);
  // Checks the raw text, since comparing parsed objects says nothing about the order of keys.
  EXPECT_TRUE(r->body.starts_with(R"({"start":"09:05","end":"18:00","off":[6,7,6],)")) << r->body;
  json entry = body(s.call("GET", "/api/log", head))["items"][0];
  EXPECT_EQ(entry["n"], "Табель");
  EXPECT_EQ(entry["a"], "update");
  // Large sums appear in short floating form here: 1000000 is written 1e+06, while 12.5 stays as
  // it is.
  EXPECT_EQ(
      entry["d"],
      "График 09:05–18:00, опоздание без штрафа до 0 мин, штраф 1e+06 сум/час, пропуск 12.5 €");

  s.restart();
  EXPECT_EQ(body(s.call("GET", "/api/att/me", vera))["settings"], want);

  // The clock was never verified: the mark is taken and flagged.
  auto in = s.call("POST", "/api/att/in", vera, {{"reason", "проверка"}});
  // A reason is sent because this test runs at whatever hour it is; a late arrival without one
  // would get 409.
  ASSERT_EQ(in->status, 200) << in->body;
  EXPECT_EQ(body(in)["today"]["timeWarn"], true);
  EXPECT_EQ(body(s.call("GET", "/api/att/me", vera))["timeOk"], false);
}

// The heads hear about late arrivals and early departures, without buttons.
TEST(AttNotices, LateAndEarlyGoToLinkedHeads) {
  constexpr int64_t kHead = 900;
  test::FakeTimeServer clock;
  test::TgServer t(clock.env());
  t.link(t.headId(), kHead);
  // The ampersand in the name and the angle brackets in the reason below must reach Telegram
  // escaped, as the notices are HTML.
  std::string id = t.addUser("Ира & Ко");
  std::string ira = t.s.login("Ира & Ко", "1234");
  std::string day = aTuesday();

  restartAt(t.s, clock, at(day, "09:05:00"), t.head);
  ASSERT_EQ(t.s.call("POST", "/api/att/in", t.head, {{"reason", ""}})->status, 200);  // on time
  restartAt(t.s, clock, at(day, "10:01:05"), t.head);
  ASSERT_EQ(t.s.call("POST", "/api/att/in", ira, {{"reason", "пробки <снег>"}})->status, 200);
  // The notices are texts 2 and 3 in the head's chat, one text having come before them. Being 61
  // minutes late matches 10:01:05.
  EXPECT_EQ(
      t.nthText(kHead, 2),
      "⏰ <b>Ира &amp; Ко</b> опоздал(а) на 61 мин (пришёл в 10:01)\nПричина: пробки &lt;снег&gt;");
  auto sent = t.api.calls("sendMessage");
  EXPECT_FALSE(sent.back().fields.contains("reply_markup"));

  restartAt(t.s, clock, at(day, "16:30:10"), t.head);
  ASSERT_EQ(t.s.call("POST", "/api/att/out", ira, {{"reason", "врач"}})->status, 200);
  // From 16:30:10 to 18:00 is 89 minutes and 50 seconds, rounded down to 89.
  EXPECT_EQ(t.nthText(kHead, 3),
            "🚪 <b>Ира &amp; Ко</b> ушёл(ла) раньше на 89 мин (в 16:30)\nПричина: врач");
  EXPECT_EQ(t.textCount(kHead), 3u);  // the head's own on-time arrival told nobody
}

}  // namespace
}  // namespace kr
