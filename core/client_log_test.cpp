/*
 * Runs pairs of old and new client records through logClient and compares the journal entries it
 * adds, in order, with the expected action and text. The entries go to the shared store, so the
 * fixture picks out those of a single save by the journal's size before the call. Further tests
 * cover a client with no old record, the user and client details on each entry, and the way
 * shortValue prepares one value for display.
 */
#include <gtest/gtest.h>

#include "core/journal.h"
#include "core/users.h"
#include "tests/test_util.h"

namespace kr {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;  // action, text

// Supplies the user that logClient writes on the entries, and a way to see what a single save
// added.
struct ClientLogTest : ::testing::Test, test::DataDirFixture {
  ClientLogTest() {
    user.name = "Анна";
    user.role = kRoleAgent;
  }

  // The entries one save adds, as (action, text).
  Lines logged(const json* old, const json& client) {
    // The journal keeps growing through the cases of one test, so only entries from this index on
    // belong to the save. With three entries already there, reading starts at index 3.
    size_t from = store().journal.size();
    logClient(old, client, user);
    Lines out;
    for (size_t i = from; i < store().journal.size(); i++)
      out.emplace_back(store().journal[i].act, store().journal[i].text);
    return out;
  }

  User user;
};

// Repeats a whole string because the Cyrillic letters used here take two bytes each in UTF-8,
// which the count and char constructor of std::string cannot repeat.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

TEST_F(ClientLogTest, ChangeTexts) {
  // One character over the 160 that a wish entry keeps, so this is the shortest text that must be
  // cut. It is 322 bytes long, which also shows that the limit counts characters, not bytes.
  std::string wish161 = repeat("ж", 161);
  struct Case {
    const char* what;
    json old, now;
    // Entries in the order logClient writes them: status, visa stage, feedback, lead, money, other
    // fields, documents, screenshots. An empty list means the save must add nothing.
    Lines want;
  } cases[] = {
      {"money apart from other fields",
       {{"price", "1000"}, {"notes", "a"}},
       {{"price", "1 200"}, {"notes", "b\nc"}},
       {{"price", "💰 Цена: 1000 → 1 200"}, {"update", "Заметки изменены"}}},
      {"date as day.month.year, tour label",
       {},
       {{"buyDate", "2025-03-01"}},
       {{"update", "Дата продажи: — → 01.03.2025"}}},
      {"visa label",
       {{"kind", "visa"}},
       {{"kind", "visa"}, {"buyDate", "2025-03-01"}},
       {{"update", "Дата договора: — → 01.03.2025"}}},
      {"fields listed in label order, not key order",
       {{"tour", "Турция"}, {"agent", "Борис"}},
       {{"tour", "Египет"}, {"agent", "Анна"}},
       {{"update", "Тур: Турция → Египет; Агент: Борис → Анна"}}},
      {"white space only",
       {{"name", "Иван"}, {"price", "100"}, {"notes", "x"}},
       {{"name", "  Иван "}, {"price", "100\n"}, {"notes", " x"}},
       {}},
      {"non-text value counts as empty",
       {{"price", 1000}},
       {{"price", "1000"}},
       {{"price", "💰 Цена: — → 1000"}}},
      {"visa money labels",
       {{"kind", "visa"}},
       {{"kind", "visa"}, {"basePrice", "50"}, {"commission", "20"}},
       {{"price", "💰 Себестоимость: — → 50; Комиссия: — → 20"}}},
      {"currency without a price", {{"currency", "$"}}, {{"currency", "€"}}, {}},
      {"currency with a price",
       {{"price", "100"}, {"currency", "$"}},
       {{"price", "100"}, {"currency", "€"}},
       {{"price", "💰 Валюта: $ → €"}}},
      {"currency chosen with the first price",
       {},
       {{"price", "100"}, {"currency", "€"}},
       {{"price", "💰 Цена: — → 100"}}},
      {"currency after the price",
       {{"price", "100"}},
       {{"price", "150"}, {"currency", "сум"}},
       {{"price", "💰 Цена: 100 → 150; Валюта: — → сум"}}},
      {"visa status",
       {{"kind", "visa"}, {"status", "new"}},
       {{"kind", "visa"}, {"status", "bought"}},
       {{"status", "Статус: Интересуется → Согласован"}}},
      {"empty status is new", {{"status", ""}}, {{"status", "new"}}, {}},
      {"tour status", {}, {{"status", "lost"}}, {{"status", "Статус: Интересуется → Отказался"}}},
      {"first visa stage",
       {{"kind", "visa"}},
       {{"kind", "visa"}, {"vstage", "docs"}},
       {{"stage", "Этап визы: — → Подготовка документов"}}},
      {"next visa stage",
       {{"vstage", "docs"}},
       {{"vstage", "review"}},
       {{"stage", "Этап визы: Подготовка документов → Рассмотрение"}}},
      {"stage cleared", {{"vstage", "docs"}}, {}, {}},
      {"feedback yes", {}, {{"fb", "yes"}}, {{"update", "Отзыв: доволен 😊"}}},
      {"feedback no", {{"fb", "yes"}}, {{"fb", "no"}}, {{"update", "Отзыв: недоволен 😞"}}},
      {"feedback cleared", {{"fb", "yes"}}, {{"fb", ""}}, {}},
      {"lead taken",
       {{"leadNew", true}},
       {{"leadNew", false}},
       {{"update", "Взял заявку в работу"}}},
      {"lead still new", {{"leadNew", true}}, {{"leadNew", true}}, {}},
      {"lead flag not a boolean", {{"leadNew", "true"}}, {}, {}},
      {"wish cut at 160 characters",
       {},
       {{"wish", "  " + wish161 + "\n"}},
       {{"update", "Что хотел: «" + repeat("ж", 160) + "…»"}}},
      {"wish of 160 characters kept whole",
       {},
       {{"wish", repeat("ж", 160)}},
       {{"update", "Что хотел: «" + repeat("ж", 160) + "»"}}},
      {"document swapped: added first",
       {{"docs", {{{"id", "a"}, {"name", "Паспорт"}}}}},
       {{"docs", {{{"id", "b"}, {"name", "Виза.pdf"}}}}},
       {{"file", "Документ добавлен: Виза.pdf"}, {"file", "Документ удалён: Паспорт"}}},
      {"renamed document is the same document",
       {{"docs", {{{"id", "a"}, {"name", "1.pdf"}}}}},
       {{"docs", {{{"id", "a"}, {"name", "2.pdf"}}, "junk", 5}}},
       {}},
      {"distinct screenshots counted",
       {{"shots", {{{"id", "1"}}, {{"id", "1"}}, {{"id", "2"}}}}},
       {{"shots", {{{"id", "1"}}, {{"id", "2"}}, {{"id", "3"}}, "3"}}},
       {{"file", "Скриншоты: 2 → 3"}}},
      {"every subject in its order",
       {{"leadNew", true}, {"price", "1"}, {"shots", json::array()}},
       {{"status", "bought"},
        {"fb", "no"},
        {"price", "2"},
        {"phone", "+998"},
        {"docs", {{{"id", "d"}, {"name", "Чек"}}}},
        {"shots", {{{"id", "s"}}}}},
       {{"status", "Статус: Интересуется → Купил тур"},
        {"update", "Отзыв: недоволен 😞"},
        {"update", "Взял заявку в работу"},
        {"price", "💰 Цена: 1 → 2"},
        {"update", "Телефон: — → +998"},
        {"file", "Документ добавлен: Чек"},
        {"file", "Скриншоты: 0 → 1"}}},
  };
  for (const Case& c : cases) {
    // An empty {} in the table makes a null json, not an object. It has to become an object first,
    // because value() throws on a null json.
    json old = c.old.is_null() ? json::object() : c.old;
    json now = c.now.is_null() ? json::object() : c.now;
    // Both sides get the same name unless the case sets its own, so the name never shows up as an
    // unexpected change. The white space case does set two names, "Иван" and "  Иван ", which are
    // equal once trimmed.
    old["name"] = old.value("name", "Иван");
    now["name"] = now.value("name", "Иван");
    EXPECT_EQ(logged(&old, now), c.want) << c.what;
  }
}

// Without an old record nothing is compared: there is one "create" entry with the status label,
// then one "file" entry for each distinct document id. The passport listed twice under id "a" is
// therefore reported once, and the string "junk" is skipped because it is not an object. A missing
// status is read as "new" and gets that label.
TEST_F(ClientLogTest, CreateTexts) {
  struct Case {
    json client;
    Lines want;
  } cases[] = {
      {{{"name", "Иван"}, {"status", "bought"}}, {{"create", "Добавлен: Купил тур"}}},
      {{{"name", "Иван"}, {"kind", "visa"}, {"status", "bought"}},
       {{"create", "Добавлен: Согласован"}}},
      {{{"name", "Иван"}}, {{"create", "Добавлен: Интересуется"}}},
      {{{"name", "Иван"},
        {"docs",
         {{{"id", "a"}, {"name", "Паспорт"}},
          "junk",
          {{"id", "a"}, {"name", "Паспорт"}},
          {{"id", "b"}, {"name", "Билет"}}}}},
       {{"create", "Добавлен: Интересуется"},
        {"file", "Документ добавлен: Паспорт"},
        {"file", "Документ добавлен: Билет"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(logged(nullptr, c.client), c.want) << c.client.dump();
}

TEST_F(ClientLogTest, EntriesCarryWhoAndWhichClient) {
  json old = {{"id", "a1b2c3d4e5f6"}, {"name", "Иван"}, {"kind", "visa"}};
  // Two subjects change here, so the save adds two entries, with the money entry before the name
  // entry. Together with the creation below that makes the three entries expected.
  json now = {{"id", "a1b2c3d4e5f6"}, {"name", "Иван Петров"}, {"kind", "visa"}, {"price", "9"}};
  logClient(&old, now, user);
  // The id is a number on purpose: only text is taken as an id, so the entry must carry an empty
  // one instead of "5".
  json tour = {{"id", 5}, {"name", "Олег"}, {"kind", "tour"}};
  logClient(nullptr, tour, user);
  ASSERT_EQ(store().journal.size(), 3u);
  for (const LogEntry& e : store().journal) {
    EXPECT_EQ(e.user, "Анна");
    EXPECT_GT(e.t, 0);
    EXPECT_EQ(e.sub, "");
  }
  EXPECT_EQ(store().journal[0].kind, "visa");
  EXPECT_EQ(store().journal[0].id, "a1b2c3d4e5f6");
  // Entries carry the name from the new record, even on the save that changes it.
  EXPECT_EQ(store().journal[0].name, "Иван Петров");
  // The price has its visa label here, since the kind of the client picks the wording of every
  // field.
  EXPECT_EQ(store().journal[0].text, "💰 Стоимость: — → 9");
  EXPECT_EQ(store().journal[1].text, "Имя: Иван → Иван Петров");
  EXPECT_EQ(store().journal[2].kind, "tour");
  EXPECT_EQ(store().journal[2].id, "");
  EXPECT_EQ(store().journal[2].name, "Олег");
}

// The value is trimmed before anything else, so a date with blanks around it is still turned
// round, and a text of blanks alone becomes a dash. Only the shape makes a date: ten bytes with
// '-' at positions 4 and 7. So "abcd-ef-gh" is reordered to "gh.ef.abcd", while "2025/03/01" stays
// as it is. Numbers and null are not text and give a dash too.
TEST(shortValue, PreparesValuesForText) {
  // One character over the limit of 60, to be cut and marked with "…"; the table also has a text
  // of exactly 60, which must come back whole.
  std::string long61 = repeat("ю", 61);
  struct Case {
    json value;
    std::string want;
  } cases[] = {
      {" 2025-03-01 ", "01.03.2025"},
      {"2025/03/01", "2025/03/01"},
      {"abcd-ef-gh", "gh.ef.abcd"},
      {"", "—"},
      {"  \n ", "—"},
      {1000, "—"},
      {nullptr, "—"},
      {"две\nстроки", "две строки"},
      {repeat("ю", 60), repeat("ю", 60)},
      {long61, repeat("ю", 60) + "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortValue(c.value), c.want) << c.value.dump();
}

}  // namespace
}  // namespace kr
