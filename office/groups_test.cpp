/*
 * Checks how tours are decoded, cleaned, encoded and journaled. Most tests start from JSON put
 * through decodeGroup, as a page or the file would send it. The cleaning tests go on to cleanGroup
 * and encodeGroup, so they see which keys are written as well as their values. The journal tests
 * pass two versions of a tour to logGroup under the store's lock and compare the new entries,
 * wording and order included.
 */
#include "office/groups.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/journal.h"
#include "core/store.h"
#include "core/tz.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// money2 puts this no-break space between thousands, so an expected text with an ordinary space
// would not match.
const std::string kNbsp = "\u00a0";
// 24 hex digits; with an ending such as ".webp" added, isFileId accepts it as a stored file's id.
const std::string kCover = "0123456789abcdef01234567";

// Only the name varies, because cleaning and journaling take nothing else from the user.
User staffMember(const std::string& name) {
  User u;
  u.id = "u1";
  u.name = name;
  u.role = kRoleAgent;
  return u;
}

// Demands the exact length and lower-case digits, the form of ids made by cleanGroup: 10 digits.
bool isHex(const std::string& s, size_t n) {
  return s.size() == n && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Each row is one tour. A row with a message must be refused with exactly that text; the others
// must be accepted and then show the expected keys. Limits are tried from both sides, as with 1000
// and 1001 seats.
TEST(cleanGroup, ChecksAndNormalisesTheTour) {
  struct Case {
    const char* what;
    json in;
    std::string msg;                  // "" when accepted
    json expect;                      // keys of the cleaned tour that must have these values
    std::vector<std::string> absent;  // keys the cleaned tour must not have
  } cases[] = {
      {"defaults",
       {{"title", "  Стамбул  "}},
       "",
       {{"title", "Стамбул"},
        {"currency", "$"},
        {"status", "sale"},
        {"members", json::array()},
        {"docs", json::array()}},
       {"cost", "seats"}},
      {"other status",
       {{"title", "T"}, {"status", "open"}, {"currency", "сум"}},
       "",
       {{"status", "sale"}, {"currency", "сум"}},
       {}},
      {"kept status", {{"title", "T"}, {"status", "cancel"}}, "", {{"status", "cancel"}}, {}},
      {"webp cover",
       {{"title", "T"}, {"cover", kCover + ".webp"}, {"coverColor", "sea"}},
       "",
       {{"cover", kCover + ".webp"}, {"coverColor", "sea"}},
       {}},
      {"gif cover",
       {{"title", "T"}, {"cover", kCover + ".gif"}, {"coverColor", "red"}},
       "",
       {},
       {"cover", "coverColor"}},
      {"pdf cover", {{"title", "T"}, {"cover", kCover + ".pdf"}}, "", {}, {"cover"}},
      {"foreign cover", {{"title", "T"}, {"cover", "../x.jpg"}}, "", {}, {"cover"}},
      {"1000 seats", {{"title", "T"}, {"seats", 1000}}, "", {{"seats", 1000}}, {}},
      {"empty title", {{"title", " \n "}}, "Укажите название тура", {}, {}},
      {"1001 seats", {{"title", "T"}, {"seats", 1001}}, "Проверьте цену и количество мест", {}, {}},
      {"negative seats",
       {{"title", "T"}, {"seats", -1}},
       "Проверьте цену и количество мест",
       {},
       {}},
      {"negative price",
       {{"title", "T"}, {"price", -0.5}},
       "Проверьте цену и количество мест",
       {},
       {}},
      {"negative cost", {{"title", "T"}, {"cost", -1}}, "Проверьте цену и количество мест", {}, {}},
      {"nameless member",
       {{"title", "T"}, {"members", {{{"name", "  "}}}}},
       "Укажите имя участника",
       {},
       {}},
  };
  for (const Case& c : cases) {
    Group g;
    // Rows to be refused must decode as well, which proves that the refusal comes from the
    // cleaning rules and not from a wrong type.
    ASSERT_TRUE(decodeGroup(c.in, &g)) << c.what;
    // An accepted tour has an empty message, so this one comparison covers both outcomes.
    EXPECT_EQ(cleanGroup(&g, staffMember("Вера")).message, c.msg) << c.what;
    // A refused tour may be cleaned halfway, so its fields are not looked at.
    if (!c.msg.empty()) continue;
    ojson out = encodeGroup(g);
    for (const auto& [key, value] : c.expect.items()) {
      // The written tour is ojson and the expected value json; dumping and parsing again gives
      // both the same type. A missing key reads as null here and so fails the comparison.
      EXPECT_EQ(json::parse(out[key].dump()), value) << c.what << ": " << key;
    }
    for (const std::string& key : c.absent)
      EXPECT_FALSE(out.contains(key)) << c.what << ": " << key;
  }
}

// The first participant comes without id or time and has one bare and one complete payment; the
// second has all of these set. The gaps must be filled and the given values kept.
TEST(cleanGroup, FillsParticipantsAndPayments) {
  Group g;
  ASSERT_TRUE(decodeGroup(json::parse(R"({"title":"T","members":[
      {"name":" Иван ","payments":[{"amount":100},{"id":"p1","amount":5,"by":"Олег","date":"2025-01-02"}]},
      {"id":"m2","name":"Анна","added":7,"addedBy":"Олег","payments":null,"docs":null}]})"),
                          &g));
  // Read before cleaning, so the time given to the new participant can be equal to it but not
  // earlier.
  int64_t before = nowMs();
  ASSERT_TRUE(cleanGroup(&g, staffMember("Вера")).isOk());
  const Member& m = g.members[0];
  EXPECT_EQ(m.name, "Иван");
  EXPECT_TRUE(isHex(m.id, 10));
  EXPECT_GE(m.added, before);
  EXPECT_EQ(m.addedBy, "Вера");
  EXPECT_TRUE(isHex(m.payments[0].id, 10));
  EXPECT_EQ(m.payments[0].by, "Вера");
  EXPECT_EQ(m.payments[0].date, zoneDate(nowMs()));
  EXPECT_EQ(m.payments[1].id, "p1");
  EXPECT_EQ(m.payments[1].by, "Олег");
  EXPECT_EQ(m.payments[1].date, "2025-01-02");
  EXPECT_EQ(g.members[1].id, "m2");
  EXPECT_EQ(g.members[1].added, 7);
  EXPECT_EQ(g.members[1].addedBy, "Олег");
  // Both lists came in as null and must be written as empty lists, not as null or left out.
  ojson second = encodeGroup(g)["members"][1];
  EXPECT_EQ(second["payments"], ojson::array());
  EXPECT_EQ(second["docs"], ojson::array());

  // JSON cannot carry such a number; a tour built in code can.
  g.members[1].payments.push_back({"p9", std::numeric_limits<double>::infinity()});
  // Everything else in the tour was cleaned above and passes again, so the infinite amount is the
  // only cause left for a refusal.
  EXPECT_EQ(cleanGroup(&g, staffMember("Вера")).message, "Неверная сумма оплаты");
}

// Each text has one wrong value, at a different depth: the tour itself, its fields, its lists, a
// participant and a participant's payment. Nothing is converted, so "100" is no number and 1.5 is
// no seat count.
TEST(decodeGroup, RefusesValuesOfAnotherType) {
  const char* bad[] = {
      R"([])",
      R"({"title":5})",
      R"({"title":"T","price":"100"})",
      R"({"title":"T","seats":1.5})",
      R"({"title":"T","members":{}})",
      R"({"title":"T","members":[5]})",
      R"({"title":"T","members":[{"name":"И","cancel":"yes"}]})",
      R"({"title":"T","members":[{"name":"И","payments":[{"amount":"5"}]}]})",
      R"({"title":"T","docs":[{"id":"x","size":-1.5}]})",
  };
  for (const char* text : bad) {
    Group g;
    EXPECT_FALSE(decodeGroup(json::parse(text), &g)) << text;
  }
  // The accepted counterpart: keys in other letter cases, an unknown key and a null participant.
  // The null counts as one empty participant, which cleanGroup would then refuse for having no
  // name.
  Group g;
  ASSERT_TRUE(
      decodeGroup(json::parse(R"({"TITLE":"T","Price":1500,"other":[1],"members":[null]})"), &g));
  EXPECT_EQ(g.title, "T");
  EXPECT_EQ(g.price, 1500);
  ASSERT_EQ(g.members.size(), 1u);
}

// Runs logGroup on a fresh journal and returns the entries it wrote.
struct GroupLog : ::testing::Test, test::DataDirFixture {
  std::vector<LogEntry> run(const char* prev, const char* next) {
    Group p, n;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(decodeGroup(json::parse(prev), &p));
    EXPECT_TRUE(decodeGroup(json::parse(next), &n));
    // logGroup requires this lock, and it also covers reading the journal before and after the
    // call.
    MutexLock lock(store().mu);
    // Remembering the old length lets one test call run several times and get only the entries of
    // the latest call.
    size_t start = store().journal.size();
    logGroup(&p, n, staffMember("Вера"));
    // The entries are copied into the result before the lock is released, so the caller can read
    // them without it.
    return {store().journal.begin() + static_cast<long>(start), store().journal.end()};
  }
};

// Turns each entry into one line, "act text #sub", so that a whole list can be compared at once;
// an entry about the tour itself has no "#" part.
std::vector<std::string> texts(const std::vector<LogEntry>& entries) {
  std::vector<std::string> out;
  for (const LogEntry& e : entries)
    out.push_back(e.act + " " + e.text + (e.sub.empty() ? "" : " #" + e.sub));
  return out;
}

TEST_F(GroupLog, NewTourIsOneCreateEntry) {
  Group g;
  g.id = "g1";
  g.title = "Стамбул";
  MutexLock lock(store().mu);
  logGroup(nullptr, g, staffMember("Вера"));
  // The fixture starts with an empty journal, so the entry just written is the only one.
  ASSERT_EQ(store().journal.size(), 1u);
  EXPECT_EQ(encodeLog(store().journal[0]).dump().substr(0, 5), "{\"t\":");
  EXPECT_EQ(store().journal[0].user, "Вера");
  EXPECT_EQ(store().journal[0].act, "create");
  EXPECT_EQ(store().journal[0].kind, "group");
  EXPECT_EQ(store().journal[0].id, "g1");
  EXPECT_EQ(store().journal[0].name, "Стамбул");
  EXPECT_EQ(store().journal[0].text, "Создан авторский тур");
}

// Three pairs of versions: changes that must stay silent, then price and cost, then the remaining
// fields.
TEST_F(GroupLog, TourFieldsPriceAndCost) {
  auto e = run(R"({"id":"g1","title":"Стамбул","price":1500,"currency":"$","status":"sale",
                   "from":"2025-05-01","seats":20,"guide":"a","notes":"a"})",
               R"({"id":"g1","title":"Стамбул ","price":1500,"currency":"$","status":"sale",
                   "from":"2025-05-01","seats":20,"guide":"b","notes":"b","program":"x"})");
  // The message is built only when the expectation fails, so [0] is not reached on an empty list.
  EXPECT_TRUE(e.empty()) << texts(e)[0];  // guide, notes, programme and blanks are not news

  // The old version has no cost, which decodes as 0 and is shown in the old currency: $0 → €900.
  // Price and cost must share one entry.
  e = run(R"({"id":"g1","title":"Стамбул","price":1500,"currency":"$"})",
          R"({"id":"g1","title":"Стамбул","price":1700,"cost":900,"currency":"€"})");
  EXPECT_EQ(texts(e), std::vector<std::string>{"price 💰 Цена на человека: $1" + kNbsp + "500 → €1" +
                                               kNbsp + "700; Себестоимость: $0 → €900"});

  // An empty destination and missing dates are shown as "—". Six differences must give a single
  // entry, headed by the new title.
  e = run(R"({"id":"g1","title":"Стамбул","status":"sale","seats":20,"dest":""})",
          R"({"id":"g2","title":"Анталья","status":"full","seats":25,"dest":"Турция",
              "from":"2025-05-01","to":"2025-05-08"})");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].act, "update");
  EXPECT_EQ(e[0].name, "Анталья");
  EXPECT_EQ(e[0].text,
            "Название: Стамбул → Анталья; Направление: — → Турция; Вылет: — → 01.05.2025; "
            "Возвращение: — → 08.05.2025; Статус: Идёт набор → Группа собрана; Мест: 20 → 25");
}

// One save with many changes at once: Иван pays again, Анна changes in several ways, Олег is
// removed and Пётр is added.
TEST_F(GroupLog, ParticipantsPaymentsAndDocuments) {
  const char* prev = R"({"id":"g1","title":"T","currency":"$","members":[
      {"id":"m1","name":"Иван","price":1500,"payments":[{"id":"p1","amount":500}]},
      {"id":"m2","name":"Анна","price":1000,"passport":"AA1","payments":[{"id":"p2","amount":300}],
       "docs":[{"id":"d1","name":"паспорт.pdf"}]},
      {"id":"m3","name":"Олег","price":1000}],
    "docs":[{"id":"t1","name":"программа.pdf"}]})";
  // Анна loses the passport number AA1 and gains an expiry date; together these must read "паспорт
  // изменён" just once. Her first document stays, so only the second one is news.
  const char* next = R"({"id":"g1","title":"T","currency":"$","members":[
      {"id":"m1","name":"Иван","price":1500,"payments":[{"id":"p1","amount":500},
                                                        {"id":"p3","amount":500,"method":"карта"}]},
      {"id":"m2","name":"Анна Ли","price":1200,"passExp":"2030-01-01","cancel":true,
       "payments":[],"docs":[{"id":"d1","name":"паспорт.pdf"},{"id":"d2","name":"виза.pdf"}]},
      {"id":"m4","name":"Пётр","price":900,"payments":[{"id":"p4","amount":100}],
       "docs":[{"id":"d3","name":"билет.pdf"}]}],
    "docs":[{"id":"t2","name":"отель.pdf"}]})";
  std::string n = kNbsp;
  // The order is part of the check: participants as in the new list, then the removed ones, then
  // the tour's documents. For Иван the old 500 and the new 500 add up to 1 000 of 1 500. The
  // tour's document t1 gives way to t2, and only the addition is journaled.
  EXPECT_EQ(texts(run(prev, next)),
            (std::vector<std::string>{
                "pay Оплата $500 от Иван (карта) · оплачено $1" + n + "000 из $1" + n + "500 #m1",
                "price 💰 Анна Ли: к оплате $1" + n + "000 → $1" + n + "200 #m2",
                "member Анна: имя → Анна Ли; паспорт изменён; отказался от поездки #m2",
                "price 💰 Удалена оплата $300 (Анна Ли) #m2",
                "file Анна Ли: документ добавлен — виза.pdf #m2",
                "member Добавлен участник: Пётр #m4",
                "pay Оплата $100 от Пётр · оплачено $100 из $900 #m4",
                "file Пётр: документ добавлен — билет.pdf #m4",
                "member Удалён участник: Олег #m3",
                "file Документ тура добавлен: отель.pdf",
            }));

  // Back on the trip; an edited payment that keeps its id and a removed document say nothing.
  auto e = run(R"({"id":"g1","title":"T","members":[{"id":"m2","name":"Анна","cancel":true,
                     "payments":[{"id":"p2","amount":300}],"docs":[{"id":"d1","name":"x"}]}]})",
               R"({"id":"g1","title":"T","members":[{"id":"m2","name":"Анна","room":"12",
                     "payments":[{"id":"p2","amount":350}]}]})");
  // The payment goes from 300 to 350 under the same id and the room is new, yet only the return to
  // the trip is journaled.
  EXPECT_EQ(texts(e), std::vector<std::string>{"member Анна: снова едет #m2"});
}

}  // namespace
}  // namespace kr
