#include <gtest/gtest.h>

#include "core/journal.h"
#include "core/users.h"
#include "server/journal_api.h"
#include "tests/test_util.h"

namespace kr {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Midnight of 2025-03-01 and 2025-03-02 at UTC+5.
constexpr int64_t kMar1 = 1740769200000;
constexpr int64_t kMar2 = 1740855600000;

struct LogQueryTest : ::testing::Test, test::DataDirFixture {
  LogQueryTest() {
    head.name = "Руководитель";
    head.role = kRoleAdmin;
    agent.name = "Агент";
    agent.role = kRoleAgent;
  }

  // GET /api/log as `who`; the reply body and its status.
  json get(const Params& params, User& who) {
    Request req;
    req.method = "GET";
    req.path = "/api/log";
    for (const auto& [k, v] : params) req.query.emplace(k, v);
    res = Response{};
    res.status = 200;  // what the server answers unless the handler says otherwise
    Call call{req, res, {}, &who};
    handleLog(call);
    return json::parse(res.body);
  }

  // The `t` of the items, newest first as replied.
  static std::vector<int64_t> times(const json& reply) {
    std::vector<int64_t> out;
    for (const json& it : reply["items"]) out.push_back(it["t"].get<int64_t>());
    return out;
  }

  // Five entries around the change of day at UTC+5, as a file of an older version: its money
  // changes are marked by their labels (t3) as well as by the act (t2).
  void seed() {
    std::string lines;
    for (const LogEntry& e : std::vector<LogEntry>{
             {t1, "Анна", "create", "tour", "c1", "Иван Петров", "Добавлен: Интересуется", ""},
             {t2, "Борис", "price", "tour", "c1", "Иван Петров", "💰 Цена: 1 → 2", ""},
             {t3, "Анна", "update", "visa", "v1", "Ольга", "Комиссия: — → 5", ""},
             {t4, "bot", "login", "user", "", "", "Вход в программу (10.0.0.1)", ""},
             {t5, "Zed", "member", "group", "g1", "Самарканд", "Участник добавлен", "m1"}}) {
      lines += dumpJSON(encodeLog(e)) + "\n";
    }
    test::writeText(dir.file(kJournalFile), lines);
    loadLog();
  }
  const int64_t t1 = kMar1 - 1, t2 = kMar1, t3 = kMar2 - 1, t4 = kMar2, t5 = kMar2 + 1;

  User head, agent;
  Response res;
};

TEST_F(LogQueryTest, WholeJournalOnlyForTheHead) {
  seed();
  json r = get({}, agent);
  EXPECT_EQ(res.status, 403);
  EXPECT_EQ(r, json({{"error", "Журнал действий доступен только руководителю"}}));
  r = get({{"kind", "tour"}, {"id", ""}}, agent);
  EXPECT_EQ(res.status, 403);

  // One object's history is open to every signed-in user.
  r = get({{"id", "c1"}}, agent);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(times(r), (std::vector<int64_t>{t2, t1}));
  r = get({}, head);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(times(r).size(), 5u);
}

TEST_F(LogQueryTest, Filters) {
  seed();
  std::vector<int64_t> all = {t5, t4, t3, t2, t1};
  struct Case {
    Params params;
    std::vector<int64_t> want;
  } cases[] = {
      {{}, all},
      {{{"id", "c1"}}, {t2, t1}},
      {{{"kind", "tour"}}, {t2, t1}},
      {{{"kind", ""}}, all},
      {{{"user", "Анна"}}, {t3, t1}},
      {{{"user", "анна"}}, {}},
      {{{"user", "Анна"}, {"kind", "visa"}}, {t3}},
      {{{"q", "  иВАН "}}, {t2, t1}},
      {{{"q", "ВХОД"}}, {t4}},
      {{{"q", "борис"}}, {t2}},
      {{{"q", "петров 💰"}}, {t2}},  // name and text are joined by one space
      {{{"q", "5 анна"}}, {t3}},    // text and user too
      {{{"q", "   "}}, all},
      {{{"money", "1"}}, {t3, t2}},
      {{{"money", "0"}}, all},
      {{{"before", std::to_string(t4)}}, {t3, t2, t1}},
      {{{"before", "0"}}, all},
      {{{"before", "soon"}}, all},
      {{{"from", "2025-03-01"}}, {t5, t4, t3, t2}},
      {{{"to", "2025-03-01"}}, {t3, t2, t1}},
      {{{"from", "2025-03-01"}, {"to", "2025-03-01"}}, {t3, t2}},
      {{{"from", "2025-03-02"}}, {t5, t4}},
      {{{"to", "2025-02-28"}}, {t1}},
  };
  for (const Case& c : cases) {
    json r = get(c.params, head);
    std::string what = c.params.empty() ? "" : c.params[0].first + "=" + c.params[0].second;
    EXPECT_EQ(times(r), c.want) << what;
    EXPECT_EQ(r["users"], json({"Zed", "bot", "Анна", "Борис"})) << what;
    EXPECT_EQ(r["more"], false) << what;
  }
}

TEST_F(LogQueryTest, ReplyForm) {
  seed();
  get({{"id", "g1"}}, head);
  EXPECT_EQ(res.header("Cache-Control"), "no-store");
  EXPECT_EQ(res.body,
            "{\"items\":[{\"t\":" + std::to_string(t5) +
                ",\"u\":\"Zed\",\"a\":\"member\",\"k\":\"group\",\"id\":\"g1\",\"n\":\"Самарканд\","
                "\"d\":\"Участник добавлен\",\"sub\":\"m1\"}],\"more\":false,"
                "\"users\":[\"Zed\",\"bot\",\"Анна\",\"Борис\"]}\n");
  get({{"id", "nothing"}}, head);
  EXPECT_EQ(res.body,
            "{\"items\":[],\"more\":false,\"users\":[\"Zed\",\"bot\",\"Анна\",\"Борис\"]}\n");
}

TEST_F(LogQueryTest, LimitMoreAndPaging) {
  for (int64_t t = 1; t <= 250; t++) {
    addLog({t, t == 1 ? "Первый" : "Анна", "update", "tour", "c", "", "x", ""});
  }
  struct Case {
    std::string limit;
    size_t count;
    bool more;
  } cases[] = {{"", 200, true},     {"0", 200, true},    {"1000", 200, true}, {"-3", 200, true},
               {"ten", 200, true},  {"50", 50, true},    {"1", 1, true},      {"250", 250, true},
               {"251", 250, false}, {"500", 250, false}, {"501", 200, true}};
  for (const Case& c : cases) {
    Params p;
    if (!c.limit.empty()) p.push_back({"limit", c.limit});
    json r = get(p, head);
    std::vector<int64_t> ts = times(r);
    ASSERT_EQ(ts.size(), c.count) << c.limit;
    EXPECT_EQ(ts.front(), 250) << c.limit;
    EXPECT_EQ(r["more"], c.more) << c.limit;
    // Names of entries past the limit are still offered.
    EXPECT_EQ(r["users"], json({"Анна", "Первый"})) << c.limit;
  }

  // The next page starts below the last entry received.
  json r = get({{"before", "51"}}, head);
  std::vector<int64_t> ts = times(r);
  ASSERT_EQ(ts.size(), 50u);
  EXPECT_EQ(ts.front(), 50);
  EXPECT_EQ(ts.back(), 1);
  EXPECT_EQ(r["more"], false);
}

TEST_F(LogQueryTest, TextSearchSeesEntriesAddedLaterAndAfterReload) {
  seed();
  EXPECT_TRUE(times(get({{"q", "новый"}}, head)).empty());
  addLog({kMar2 + 10, "Анна", "create", "tour", "c2", "Новый Клиент", "Добавлен: Купил тур", ""});
  EXPECT_EQ(times(get({{"q", "новый клиент"}}, head)), (std::vector<int64_t>{kMar2 + 10}));

  // A journal read afresh from another folder is searched by its own texts.
  test::TempDir other;
  test::writeText(other.file(kJournalFile), "{\"t\":1,\"u\":\"B\",\"d\":\"Иной\"}\n");
  dataDir = other.path;
  reopen();
  EXPECT_TRUE(times(get({{"q", "новый"}}, head)).empty());
  EXPECT_EQ(times(get({{"q", "иной"}}, head)), (std::vector<int64_t>{1}));
}

}  // namespace
}  // namespace kr
