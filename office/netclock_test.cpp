#include "office/netclock.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/fakes/time_server.h"
#include "tests/test_util.h"

namespace kr {
namespace {

const int64_t kTraceMs = 1765000000123;       // the fake trace page's "ts=1765000000.123"
const int64_t kDateMs = 1765000000000 + 500;  // its "Date" header plus the half second
const int64_t kSlackMs = 10000;               // readings on loopback take far less
const int64_t kHour = 3600 * 1000;

TEST(traceTime, TakesTheFirstUsableTsLineToWholeMilliseconds) {
  struct Case {
    const char* page;
    int64_t ms;  // -1: no time
  } cases[] = {
      {"fl=1\nts=1765000000.123\nvisit_scheme=https\n", 1765000000123},
      {"ts=1765000000.123", 1765000000123},
      {"ts=1765000000\n", 1765000000000},
      {"ts=1765000000.1\n", 1765000000100},
      {"ts=1765000000.123999\n", 1765000000123},  // kept to whole milliseconds
      {"ts= 1765000000.5 \r\n", 1765000000500},
      {"ts=soon\nts=\nts=1.\nts=12.5\nts=99\n", 12500},
      {"fl=1\r\nts=1765000000.25\r\nh=x\r\n", 1765000000250},
      {"", -1},
      {"fl=1\nh=www.cloudflare.com\n", -1},
      {"xts=1765000000.1\n TS=1765000000\n", -1},
      {" ts=1765000000\n", -1},
      {"ts=-1765000000\nts=1.7e9\nts=0x10\nts=.5\nts=1,5\n", -1},
      {"ts=99999999999999999999\n", -1},
  };
  for (const auto& c : cases) {
    int64_t ms = -1;
    EXPECT_EQ(traceTime(c.page, &ms), c.ms >= 0) << c.page;
    EXPECT_EQ(ms, c.ms) << c.page;  // untouched when there is no time
  }
}

TEST(clockTrusted, OnlyAfterASuccessLessThanThreeHoursAgo) {
  const int64_t now = 1765000000000;
  struct Case {
    ClockState s;
    bool trusted;
  } cases[] = {
      {{0, 0, false}, false},
      {{5000, now - 2 * kHour, false}, false},
      {{5000, now, true}, true},
      {{-7 * kHour, now - 3 * kHour + 1, true}, true},
      {{5000, now - 3 * kHour, true}, false},
      {{5000, now - 30 * kHour, true}, false},
      // The local clock was set back after the reading.
      {{5000, now + 60 * 1000, true}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clockTrusted(c.s, now), c.trusted)
        << c.s.offsetMs << " " << c.s.lastSyncMs - now << " " << c.s.synced;
  }
}

struct NetClock : ::testing::Test {
  test::FakeTimeServer fake;
  std::string closedUrl = "http://127.0.0.1:" + std::to_string(test::freePort()) + "/";

  std::optional<test::SettingsScope> urls;

  // Points the network clock of this process at these pages.
  void useURLs(const std::string& trace, const std::string& date) {
    urls.reset();
    urls.emplace(Settings{.timeTraceURL = trace, .timeDateURL = date});
  }
  void SetUp() override {
    useURLs(fake.traceUrl(), fake.dateUrl());
    setClockState({});
  }
  void TearDown() override {
    stopTimeSync();
    setClockState({});
  }
  // nowT() lies in [expected, expected + slack].
  static void expectNowNear(int64_t expected) {
    int64_t t = nowT();
    EXPECT_GE(t, expected);
    EXPECT_LE(t, expected + kSlackMs);
  }
  static bool waitFor(const std::function<bool()>& cond) {
    for (int i = 0; i < 1000 && !cond(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
  }
};

TEST_F(NetClock, TracePageSetsTheOffsetAndTrust) {
  EXPECT_FALSE(timeOk());
  expectNowNear(nowMs());  // offset 0 before any reading

  int64_t net = 0;
  std::string err;
  ASSERT_TRUE(netTime(&net, &err)) << err;
  EXPECT_GE(net, kTraceMs);
  EXPECT_LE(net, kTraceMs + kSlackMs);
  EXPECT_FALSE(timeOk());  // a bare reading changes nothing

  ASSERT_TRUE(syncTimeOnce(&err)) << err;
  EXPECT_TRUE(timeOk());
  expectNowNear(kTraceMs);
  ClockState s = clockState();
  EXPECT_TRUE(s.synced);
  EXPECT_NEAR(static_cast<double>(s.lastSyncMs), static_cast<double>(nowMs()), kSlackMs);
  EXPECT_EQ(fake.countRequests("GET /cdn-cgi/trace"), 2u);
  EXPECT_EQ(fake.requests().size(), 2u);  // the fallback was never asked
}

TEST_F(NetClock, LocalClockHoursBehindIsCorrected) {
  // What a computer whose clock is two hours slow sees: the network two hours ahead of it.
  int64_t ahead = nowMs() + 2 * kHour;
  fake.setTrace(200, test::tracePage(std::to_string(ahead / 1000) + "." +
                                     std::to_string(1000 + ahead % 1000).substr(1)));
  ASSERT_TRUE(syncTimeOnce());
  EXPECT_NEAR(static_cast<double>(clockState().offsetMs), 2.0 * kHour, kSlackMs);
  expectNowNear(nowMs() + 2 * kHour - kSlackMs / 2);
}

TEST_F(NetClock, FallsBackToTheDateHeaderWhenTheTraceGivesNoTime) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool unreachable = false;
  } cases[] = {
      {"no ts line", 200, "fl=1\nh=www.cloudflare.com\n"},
      {"unreadable ts", 200, test::tracePage("soon")},
      {"error page", 503, "<html>ts=</html>"},
      {"ts beyond the first 4096 bytes", 200,
       "pad=" + std::string(5000, '#') + "\n" + test::tracePage("1765000000.123")},
      {"unreachable", 200, "", true},
  };
  size_t heads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setClockState({});
    fake.setTrace(c.status, c.body);
    useURLs(c.unreachable ? closedUrl : fake.traceUrl(), fake.dateUrl());
    std::string err;
    ASSERT_TRUE(syncTimeOnce(&err)) << err;
    EXPECT_TRUE(timeOk());
    expectNowNear(kDateMs);
    EXPECT_EQ(fake.countRequests("HEAD /"), ++heads);  // the fallback reads headers only
  }
}

TEST_F(NetClock, BothSourcesFailingLeavesTheClockAsItWas) {
  struct Case {
    const char* what;
    bool traceUp;
    std::string date;
    bool dateUp;
  } cases[] = {
      {"no Date header", true, "", true},
      {"unreadable Date header", true, "yesterday", true},
      {"Date without time of day", true, "Sat, 06 Dec 2025", true},
      {"both unreachable", false, "Sat, 06 Dec 2025 05:46:40 GMT", false},
  };
  fake.setTrace(200, "fl=1\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.setDate(c.date);
    useURLs(c.traceUp ? fake.traceUrl() : closedUrl, c.dateUp ? fake.dateUrl() : closedUrl);

    // Never synced: the local clock stands, untrusted.
    setClockState({});
    std::string err;
    EXPECT_FALSE(syncTimeOnce(&err));
    EXPECT_NE(err, "");
    EXPECT_FALSE(timeOk());
    expectNowNear(nowMs());

    // Synced before: the last offset keeps being applied and trust is kept.
    int64_t local = nowMs();
    setClockState({2 * kHour, local, true});
    int64_t ignored = 0;
    EXPECT_FALSE(netTime(&ignored, &err));
    EXPECT_FALSE(syncTimeOnce(&err));
    ClockState s = clockState();
    EXPECT_EQ(s.offsetMs, 2 * kHour);
    EXPECT_EQ(s.lastSyncMs, local);
    EXPECT_TRUE(timeOk());
    expectNowNear(nowMs() + 2 * kHour - kSlackMs / 2);
  }
}

TEST_F(NetClock, StaleReadingKeepsOffsetButLosesTrust) {
  setClockState({2 * kHour, nowMs() - 3 * kHour - 1000, true});
  EXPECT_FALSE(timeOk());
  expectNowNear(nowMs() + 2 * kHour - kSlackMs / 2);
  ASSERT_TRUE(syncTimeOnce());
  EXPECT_TRUE(timeOk());
}

TEST_F(NetClock, BackgroundTaskSyncsOnceAndStartsOnlyOnce) {
  startTimeSync();
  ASSERT_TRUE(waitFor([] { return timeOk(); }));
  expectNowNear(kTraceMs);
  startTimeSync();  // already running: no second task, no second reading
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fake.countRequests("GET /cdn-cgi/trace"), 1u);

  // After a stop a new start reads again.
  stopTimeSync();
  setClockState({});
  startTimeSync();
  ASSERT_TRUE(waitFor([] { return timeOk(); }));
  EXPECT_EQ(fake.countRequests("GET /cdn-cgi/trace"), 2u);
}

TEST_F(NetClock, StopCancelsAReadingUnderWay) {
  fake.setTraceDelayMs(60000);
  startTimeSync();
  ASSERT_TRUE(waitFor([&] { return fake.countRequests("GET /cdn-cgi/trace") == 1; }));
  auto start = std::chrono::steady_clock::now();
  stopTimeSync();
  // Without cancelling, the stop would wait out the 8-second request limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kTimeRequestSec - 1));
  EXPECT_FALSE(timeOk());
  EXPECT_EQ(fake.countRequests("HEAD /"), 0u);  // the fallback was not tried after the stop
}

}  // namespace
}  // namespace kr
