// KPI, digest, search and sale texts over an in-memory store.
#include "telegram/kpi.h"

#include <gtest/gtest.h>

#include "core/store.h"
#include "core/tg_text.h"
#include "core/tz.h"
#include "office/attendance.h"
#include "telegram/bot.h"
#include "telegram/digest.h"
#include "telegram/notify.h"
#include "telegram/sale.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// The LL factor keeps the milliseconds in 64 bits; as int, 25 days would already overflow.
std::string dayOffset(int days) {
  return zoneDate(nowMs() + days * 86400000LL);
}

// The id equals the name, and tgId is left alone, so a test that needs a linked account sets it
// itself.
User person(const std::string& name, const char* role) {
  User u;
  u.id = name;
  u.name = name;
  u.role = role;
  return u;
}

// The smallest card that counts as a sale this month; an empty agent is credited to "Без агента".
json sale(const std::string& agent) {
  return {{"name", "К"}, {"status", "bought"}, {"agent", agent}, {"buyDate", today()}};
}

// A fresh store for one test; the lock is held by the test, as the callers hold it.
struct WithStore : ::testing::Test, test::DataDirFixture {
  // The lock is a member, so it is taken after the data directory fixture is built and released
  // before that is torn down.
  WithStore() : lock(store().mu) {}
  void clients(std::vector<json> list) { store().importClients(std::move(list)); }
  MutexLock lock;
};

// Three count for Ира: the plain sale, the one dated only by `created`, and the one whose agent
// has blanks around the name. The sale of 400 days ago, the visa and the client still "new" drop
// out, and the sale with no agent goes to "Без агента".
TEST_F(WithStore, SalesOfTheMonthCountToursBoughtThisMonth) {
  int64_t lastYear = nowMs() - 400 * 86400000LL;
  clients({sale("Ира"),
           {{"name", "b"}, {"status", "bought"}, {"agent", "Ира"}, {"created", nowMs()}},
           {{"name", "c"}, {"status", "bought"}, {"agent", "Ира"}, {"created", lastYear}},
           {{"name", "d"},
            {"status", "bought"},
            {"agent", "Ира"},
            {"kind", "visa"},
            {"buyDate", today()}},
           {{"name", "e"}, {"status", "new"}, {"agent", "Ира"}, {"buyDate", today()}},
           sale(" Ира "),
           sale("")});
  EXPECT_EQ(monthSalesOf("Ира"), 3);
  EXPECT_EQ(monthSalesOf("Без агента"), 1);
  // A zero timestamp means no sale day rather than a date in 1970.
  EXPECT_EQ(saleDay({{"created", 0}}), "");
}

// The cases cover the three plural forms (2 тура, 11 туров, 21 тур), a plan of 22 that is too long
// for a bar, a plan of 0 that falls back to 10, and 3 sales on a plan of 2, where the bar stops at
// two planes.
TEST_F(WithStore, PersonalKpiWordsAndBar) {
  User ira = person("Ира", kRoleAgent);
  struct Case {
    int64_t plan;
    int sales;
    std::string want;
  } cases[] = {
      {5, 3,
       "🏆 <b>Мой KPI:</b> 3 из 5\n✈️✈️✈️▫️▫️\nДо бонуса "
       "осталось "
       "<b>2 "
       "тура</b>."},
      {12, 1,
       "🏆 <b>Мой KPI:</b> 1 из "
       "12\n✈️▫️▫️▫️▫️▫️▫️▫️▫️▫️▫️▫️\nДо "
       "бонуса "
       "осталось <b>11 туров</b>."},
      {22, 1, "🏆 <b>Мой KPI:</b> 1 из 22\n\nДо бонуса осталось <b>21 тур</b>."},
      {0, 10,
       "🏆 <b>KPI выполнен!</b> Продано 10 из "
       "10.\n✈️✈️✈️✈️✈️✈️✈️✈️✈️✈️\nБонус "
       "заработан 🎉"},
      {2, 3,
       "🏆 <b>KPI выполнен!</b> Продано 3 из 2.\n✈️✈️\nБонус "
       "заработан "
       "🎉"},
  };
  for (const Case& c : cases) {
    store().staff.kpi = c.plan;
    // Each import replaces the list of the case before; otherwise the second case would count 4
    // sales instead of 1.
    clients(std::vector<json>(c.sales, sale("Ира")));
    EXPECT_EQ(kpiFor(ira), c.want) << c.plan;
  }
}

// The head is listed because he has sales, Олег although he has none, and the sale without an
// agent gets a row of its own. The total of 6 includes all three kinds of row that have sales.
TEST_F(WithStore, TeamKpiNamesEveryAgentAndSalesWithoutAgent) {
  store().staff.kpi = 2;
  store().staff.users = {person("Шеф", kRoleAdmin), person("Ира", kRoleAgent),
                         person("Олег", kRoleAgent)};
  clients({sale("Ира"), sale("Ира"), sale(""), sale("Шеф"), sale("Шеф"), sale("Шеф")});
  EXPECT_EQ(kpiFor(store().staff.users[0]),
            "🏆 <b>KPI команды за месяц</b> (план 2)\nВсего продано: <b>6</b>\n\n"
            "✅ Шеф — 3 из 2\n✅ Ира — 2 из 2\n⏳ Без агента — 1 из 2\n⏳ Олег — 0 из 2\n");
}

TEST_F(WithStore, DigestListsCallBacksAndReturnsWithLimits) {
  User ira = person("Ира", kRoleAgent);
  std::vector<json> list;
  // The first call is due today and the other 16 were due yesterday, so the expected count of 17
  // also proves that overdue reminders stay in the digest.
  for (int i = 0; i < 17; i++) {
    list.push_back({{"name", "Звонок" + std::to_string(i)},
                    {"phone", "1"},
                    {"status", "new"},
                    {"remind", i == 0 ? today() : dayOffset(-1)},
                    {"createdBy", "Ира"}});
  }
  // 90 characters, to go past the 80 that the digest shows before the ellipsis.
  list[0]["wish"] = std::string(90, 'w');
  // Created by Ира but owned by Олег: the owner outweighs the creator, so this one must stay out
  // of her digest.
  list.push_back({{"name", "Чужой"},
                  {"status", "new"},
                  {"remind", today()},
                  {"owner", "Олег"},
                  {"createdBy", "Ира"}});
  list.push_back(
      {{"name", "Завтра"}, {"status", "new"}, {"remind", dayOffset(1)}, {"createdBy", "Ира"}});
  // The trip is over and there is no feedback yet, which is what puts a client in the returned
  // section. The two clients after it each miss one condition: one returns only today, the other
  // already has `fb`.
  list.push_back({{"name", "Вернулся"},
                  {"phone", "2"},
                  {"status", "bought"},
                  {"agent", "Ира"},
                  {"tour", "Дубай"},
                  {"to", "2020-05-01"}});
  list.push_back({{"name", "Сегодня"}, {"status", "bought"}, {"agent", "Ира"}, {"to", today()}});
  list.push_back({{"name", "С отзывом"},
                  {"status", "bought"},
                  {"agent", "Ира"},
                  {"to", "2020-05-01"},
                  {"fb", "yes"}});
  clients(list);
  std::string t = digestFor(ira, false);
  EXPECT_TRUE(t.starts_with(
      "☀️ <b>Доброе утро, Ира!</b>\n\n🔔 <b>Перезвонить "
      "сегодня: "
      "17</b>\n"
      "• <b>Звонок0</b> 1\n   " +
      std::string(80, 'w') + "…\n• <b>Звонок1</b> 1"))
      << t;
  // The section shows 15 of the 17 calls, numbers 0 to 14, and sums up the other two in one line.
  EXPECT_NE(t.find("• <b>Звонок14</b> 1\n…и ещё 2\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("Звонок15"), std::string::npos);
  EXPECT_EQ(t.find("Чужой"), std::string::npos);
  EXPECT_EQ(t.find("Завтра"), std::string::npos);
  EXPECT_NE(t.find("\n✈️ <b>Вернулись из поездки — узнайте "
                   "впечатления: "
                   "1</b>\n"
                   "• <b>Вернулся</b> 2 — Дубай, вернулся 01.05.2020\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(t.find("Сегодня"), std::string::npos);
  // The KPI text closes the digest, so the same call must give the same ending.
  EXPECT_TRUE(t.ends_with("\n" + kpiFor(ira)));
}

// The second argument decides what an empty day gives: no text at all with false, a greeting with
// a "nothing today" line and the KPI with true.
TEST_F(WithStore, DigestWithNothingToRemind) {
  User head = person("Шеф", kRoleAdmin);
  EXPECT_EQ(digestFor(head, false), "");
  EXPECT_EQ(
      digestFor(head, true),
      "☀️ <b>Доброе утро, Шеф!</b>\n\nНа сегодня напоминаний "
      "нет "
      "👌\n\n" +
          kpiFor(head));
}

// Walks down the order of isMine: a set owner decides alone, then the agent of a bought client,
// then the creator. A client that came from a lead isn't the creator's, and the agent of a client
// not yet bought is ignored.
TEST_F(WithStore, OwnershipRules) {
  EXPECT_TRUE(isMine({{"owner", " Ира "}, {"createdBy", "Олег"}}, "Ира"));
  EXPECT_FALSE(isMine({{"owner", "Ира"}, {"createdBy", "Олег"}}, "Олег"));
  EXPECT_TRUE(isMine({{"status", "bought"}, {"agent", "Ира"}, {"createdBy", "Олег"}}, "Ира"));
  EXPECT_FALSE(isMine({{"leadId", "L1"}, {"createdBy", "Ира"}}, "Ира"));
  EXPECT_TRUE(isMine({{"status", "new"}, {"agent", "Олег"}, {"createdBy", "Ира"}}, "Ира"));
}

TEST_F(WithStore, StaffForPutsTheResponsiblePersonFirst) {
  store().staff.users = {person("Шеф", kRoleAdmin), person("Ира", kRoleAgent),
                         person("Зам", kRoleAdmin)};
  store().staff.users[0].tgId = 10;
  store().staff.users[1].tgId = 11;
  store().staff.users[2].tgId = 12;
  // The owner is found despite the lower-case spelling and comes first. Шеф, though named as
  // agent, appears only in his place among the heads.
  EXPECT_EQ(staffFor({{"owner", "ира"}, {"agent", "Шеф"}}), (std::vector<int64_t>{11, 10, 12}));
  // Зам is both the owner and a head: he moves to the front and isn't repeated.
  EXPECT_EQ(staffFor({{"owner", "Зам"}}), (std::vector<int64_t>{12, 10}));
  // The first named person decides even when unreachable.
  EXPECT_EQ(staffFor({{"owner", "Никто"}, {"agent", "Ира"}}), (std::vector<int64_t>{10, 12}));
}

// Covers matching by phone digits and by words, escaping in the found names and in the echoed
// query, the cut of long wishes at 70 characters, and the limit of ten results.
TEST_F(WithStore, SearchRules) {
  User u = person("Ира", kRoleAgent);
  std::vector<json> list = {
      {{"name", "Анна <Ли>"},
       {"phone", "+998 90-123-45-67"},
       {"status", "new"},
       {"tg", "anna"},
       {"wish", std::string(75, 'x')}},
      {{"name", "Борис"},
       {"phone", "12"},
       {"status", "bought"},
       {"tour", "Анталья"},
       {"price", "1500"},
       {"tags", "#vip"}},
  };
  clients(list);
  EXPECT_EQ(
      searchText(u, "123456"),
      "🔍 Найдено: 1\n\n• <b>Анна &lt;Ли&gt;</b> +998 90-123-45-67 — 📞 интересуется · @anna\n   " +
          std::string(70, 'x') + "…");
  // Two digits never match by the phone's digits, only by the text.
  EXPECT_EQ(searchText(u, "01"), "🔍 Ничего не найдено по запросу «01».");
  // Three digits are enough for a phone match: the digits run 998901234567, which contains 901
  // although the stored text has a blank and a dash there.
  EXPECT_EQ(searchText(u, "901"), searchText(u, "123456"));
  EXPECT_EQ(searchText(u, "Борис"),
            "🔍 Найдено: 1\n\n• <b>Борис</b> 12 — ✈️ купил тур\n   "
            "Анталья "
            "$1\u00a0500");
  // Words may match different fields of one client, here the tour and the tag, and letter case
  // doesn't matter.
  EXPECT_EQ(searchText(u, "анталья #VIP"), searchText(u, "Борис"));
  // All words must match the same client; here each of the two names belongs to a different one.
  EXPECT_EQ(searchText(u, "анна борис"), "🔍 Ничего не найдено по запросу «анна борис».");
  EXPECT_EQ(searchText(u, "<x>"), "🔍 Ничего не найдено по запросу «&lt;x&gt;».");
  // Brings the list to 11, one more than the search shows, and an empty query matches them all.
  for (int i = 0; i < 9; i++) list.push_back({{"name", "Клиент"}, {"status", "lost"}});
  clients(list);
  std::string ten = searchText(u, "");
  EXPECT_TRUE(ten.starts_with("🔍 Найдено: 11\n\n")) << ten;
  EXPECT_TRUE(ten.ends_with("• <b>Клиент</b>  — 🗂 отказался\n…и ещё 1"))
      << ten;
  // With exactly ten clients the line about further results must disappear.
  list.pop_back();
  clients(list);
  EXPECT_TRUE(searchText(u, "").ends_with("• <b>Клиент</b>  — 🗂 отказался"))
      << searchText(u, "");
}

// Checks the full announcement, then the choice of files, then the lines that are left out and the
// KPI bar at its limits.
TEST_F(WithStore, SaleMessage) {
  store().staff.kpi = 10;
  // The surplus is 2500 - 2000.4 = 499.6, shown as $500. Of the four file entries two remain: one
  // document repeats the screenshot and one isn't an object.
  json c = {{"name", "Анна"},
            {"phone", "+998 90"},
            {"status", "bought"},
            {"agent", "Ира"},
            {"tour", "Дубай <5*>"},
            {"from", "2025-03-01"},
            {"to", "2025-03-08"},
            {"price", "2 500"},
            {"basePrice", "2 000,4"},
            {"commission", "300"},
            {"currency", "$"},
            {"buyDate", today()},
            {"shots", {{{"id", "aaaaaaaaaaaaaaaaaaaaaaaa.png"}}}},
            {"docs",
             {{{"id", "x/bbbbbbbbbbbbbbbbbbbbbbbb.pdf"}, {"name", "паспорт.pdf"}},
              {{"id", "aaaaaaaaaaaaaaaaaaaaaaaa.png"}, {"name", "дубль"}},
              "не объект"}}};
  // The announced sale has to be in the store as well, since the KPI line counts stored clients:
  // two others and this one give 3 of 10.
  clients({sale("Ира"), sale("Ира"), c});
  const std::string rule = "━━━━━━━━━━━━━━━━\n";
  EXPECT_EQ(
      saleMessage(c),
      "✈️ <b>НОВАЯ ПРОДАЖА!</b> 🎉\n" + rule +
          "👤 Агент: <b>Ира</b>\n🏝 Тур: <b>Дубай &lt;5*&gt;</b>\n"
          "📅 Даты: <b>01.03.2025 — 08.03.2025</b>\n" +
          rule + "🙋 Клиент: <b>Анна</b>\n📞 +998 90\n" + rule +
          "💵 Цена: <b>$2\u00a0500</b>\n💰 Комиссия: <b>$300</b>\n"
          "➕ Сверх прайса: <b>$500</b>\n" +
          rule +
          "🎯 KPI: <b>3 из 10</b> · осталось <b>7</b>\n"
          "🟩🟩🟩⬜⬜⬜⬜⬜⬜⬜\n\n📎 Документы клиента: <b>2</b> "
          "— "
          "ниже "
          "⬇️");
  auto files = clientFiles(c, nullptr);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].id, "aaaaaaaaaaaaaaaaaaaaaaaa.png");
  // An entry without a name is shown under its id.
  EXPECT_EQ(files[0].name, "aaaaaaaaaaaaaaaaaaaaaaaa.png");
  EXPECT_TRUE(files[0].photo);
  // The folder part of the stored id is dropped.
  EXPECT_EQ(files[1].id, "bbbbbbbbbbbbbbbbbbbbbbbb.pdf");
  EXPECT_EQ(files[1].name, "паспорт.pdf");
  EXPECT_FALSE(files[1].photo);
  // Against the old version only the added scan is left, and its upper-case extension still makes
  // it a photo.
  json newer = c;
  newer["docs"].push_back({{"id", "cccccccccccccccccccccccc.JPG"}, {"name", "скан"}});
  auto added = clientFiles(newer, &c);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(added[0].photo);

  // Sold below the base price and without a commission, so both of those lines are missing;
  // without a return date only the start is shown.
  json plain = {{"name", "Б"},          {"status", "bought"}, {"agent", "Ира"},
                {"from", "2025-03-01"}, {"price", "900"},     {"basePrice", "1000"},
                {"buyDate", today()}};
  clients({plain});
  store().staff.kpi = 3;
  std::string t = saleMessage(plain);
  EXPECT_NE(t.find("📅 Даты: <b>01.03.2025</b>\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("Комиссия"), std::string::npos);
  EXPECT_EQ(t.find("Сверх прайса"), std::string::npos);
  // One sale of three fills 1 * 10 / 3 = 3 squares, rounded down.
  EXPECT_NE(t.find("🎯 KPI: <b>1 из 3</b> · осталось "
                   "<b>2</b>\n🟩🟩🟩⬜⬜⬜⬜⬜⬜⬜"),
            std::string::npos)
      << t;
  // With 12 sales on a plan of 10 the text shows the real count while the bar stays at ten
  // squares.
  clients(std::vector<json>(12, sale("Ира")));
  store().staff.kpi = 10;
  EXPECT_NE(saleMessage(sale("Ира"))
                .find("🎯 KPI: <b>12 из 10</b> ✅ <b>план "
                      "выполнен!</b>\n🟩🟩🟩🟩🟩🟩🟩🟩🟩🟩"),
            std::string::npos);
}

// The reminder needs both an agent and a working day; a head doesn't get it even when every day is
// a working day.
TEST_F(WithStore, AgentsAreRemindedToMarkArrivalOnWorkingDays) {
  attLoad();
  const std::string reminder =
      "\n⏰ Придя в офис, нажмите <b>«Пришёл на работу»</b> в программе на рабочем компьютере.\n";
  User ira = person("Ира", kRoleAgent), head = person("Шеф", kRoleAdmin);
  // No days off, so the result doesn't depend on the weekday on which the test runs.
  attSettings().off = {};
  EXPECT_NE(digestFor(ira, true).find("\nНа сегодня напоминаний нет 👌\n" + reminder + "\n🏆"),
            std::string::npos)
      << digestFor(ira, true);
  EXPECT_EQ(digestFor(head, true).find(reminder), std::string::npos);
  // All seven weekdays off, for the same reason.
  attSettings().off = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(digestFor(ira, true).find(reminder), std::string::npos);
}

// A text that isn't a number and a null both give 0, so a caller can't tell them from a real zero.
TEST(num, NumbersTextsAndTheRest) {
  EXPECT_EQ(num(json(12.5)), 12.5);
  EXPECT_EQ(num(json("1 200,5")), 1200.5);
  EXPECT_EQ(num(json("abc")), 0);
  EXPECT_EQ(num(json(nullptr)), 0);
}

}  // namespace
}  // namespace kr
