/*
 * Checks with GoogleTest how a table's headers become client keys and how its rows become new
 * cards, filled cards or skip notes. The first planning test feeds guessed columns into
 * planImport; the later ones name the keys directly through optionsFor, so a fault in guessing
 * does not reach them. The fixture runs one sheet against the same four clients in each matching
 * mode, and its tests differ in the mode and the plan they expect.
 */
#include "core/client_import.h"

#include <gtest/gtest.h>

#include "core/json_fields.h"

namespace kr {
namespace {

// Expected keys stand one per column, with "" where a column fills nothing. In the last case "Имя
// агента" holds the word for a name yet goes to the agent, "Телефон 2" gets nothing because the
// phone is taken, and "Фамилия" and "Имя" both keep the name.
TEST(guessImportColumns, ReadsRussianUzbekAndEnglishHeaders) {
  struct Case {
    std::vector<std::string> header, keys;
  };
  const Case cases[] = {
      {{"ФИО", "Телефон", "Telegram", "Направление", "Дата вылета", "Возвращение", "Статус",
        "Менеджер", "Комментарий", "Сумма", "Валюта", "Источник"},
       {"name", "phone", "tg", "tour", "from", "to", "status", "agent", "notes", "price",
        "currency", "source"}},
      {{"Ism", "Telefon raqami", "Yo'nalish", "Izoh", "Holat", "Mas'ul"},
       {"name", "phone", "tour", "notes", "status", "agent"}},
      {{"Name", "Phone number", "Destination", "Departure date", "Return", "Comment"},
       {"name", "phone", "tour", "from", "to", "notes"}},
      // The more particular key wins; a second column of a single key fits none; the name may
      // be spread over columns; a header that fits nothing is skipped.
      {{"Имя агента", "Телефон клиента", "Телефон 2", "Фамилия", "Имя", "Номер паспорта", ""},
       {"agent", "phone", "", "name", "name", "", ""}},
  };
  // The first header is printed to tell which case failed, so a case needs at least one column.
  for (const Case& c : cases) EXPECT_EQ(guessImportColumns(c.header), c.keys) << c.header[0];
}

ImportOptions optionsFor(std::vector<std::string> columns, OnMatch onMatch = OnMatch::skip) {
  ImportOptions o;
  o.columns = std::move(columns);
  o.onMatch = onMatch;
  o.by = "Ира";
  // A fixed time (15 January 2027, 08:00 UTC) lets a test compare a card's creation time exactly.
  o.now = 1800000000000;
  return o;
}

TEST(planImport, ReadsEachCellIntoItsFieldAndKeepsWhatDoesNotFitInTheNotes) {
  ClientList none;
  std::vector<std::vector<std::string>> rows = {
      {"Имя", "Телефон", "Telegram", "Вылет", "Возвращение", "Статус", "Заметки"},
      {"  Анна   Ким ", "998901234567", "https://t.me/anna_kim", "12.03.2027", "2027-03-20",
       "Купил", "из Excel"},
      {"Олег", "+998 (90) 765-43-21", "@@oleg", "31/12/27", "завтра", "думает", ""},
      {"", "", "", "", "", "", ""},
      {"", "+998 90 000 00 00", "", "", "", "", "без имени"},
  };
  // The header serves twice: to choose the keys, and as the first row, from which planImport takes
  // the labels of values it moves to the notes.
  ImportPlan plan = planImport(rows, optionsFor(guessImportColumns(rows[0])), none);
  ASSERT_EQ(plan.added.size(), 2u);
  const json& anna = plan.added[0];
  EXPECT_EQ(textAt(anna, "name"), "Анна Ким");
  EXPECT_EQ(textAt(anna, "phone"), "+998901234567");  // a number that lost its "+"
  EXPECT_EQ(textAt(anna, "tg"), "anna_kim");
  EXPECT_EQ(textAt(anna, "from"), "2027-03-12");
  EXPECT_EQ(textAt(anna, "to"), "2027-03-20");
  EXPECT_EQ(textAt(anna, "status"), "bought");
  EXPECT_EQ(textAt(anna, "createdBy"), "Ира");
  EXPECT_EQ(anna["created"], 1800000000000);
  EXPECT_FALSE(textAt(anna, "id").empty());
  const json& oleg = plan.added[1];
  EXPECT_EQ(textAt(oleg, "phone"), "+998 (90) 765-43-21");
  EXPECT_EQ(textAt(oleg, "tg"), "oleg");
  EXPECT_EQ(textAt(oleg, "from"), "2027-12-31");
  // A value that does not fit leaves its key out altogether, rather than stored empty.
  EXPECT_FALSE(oleg.contains("to"));
  EXPECT_FALSE(oleg.contains("status"));
  // Misfits are joined in column order, one to a line, each behind its own header.
  EXPECT_EQ(textAt(oleg, "notes"), "Возвращение: завтра\nСтатус: думает");
  EXPECT_NE(textAt(anna, "id"), textAt(oleg, "id"));
  // The empty row is skipped silently, the row without a name with its reason.
  EXPECT_EQ(plan.skipped, 2u);
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.notes[0].line, 5u);
  EXPECT_EQ(plan.notes[0].why, "нет имени");
}

TEST(planImport, DatesAreReadOnlyWhenTheyExist) {
  ClientList none;
  // An empty second text means the date is refused. 29 February passes for 2028, a leap year, and
  // fails for 2027; 31 April and month 13 do not exist; the last three lack a year, mix
  // separators, or lack a day and month.
  const std::pair<const char*, const char*> cases[] = {
      {"2027-02-28", "2027-02-28"},
      {"29.02.2028", "2028-02-29"},
      {"1.2.2027", "2027-02-01"},
      {"29.02.2027", ""},
      {"31.04.2027", ""},
      {"12.13.2027", ""},
      {"12.03", ""},
      {"12-03/2027", ""},
      {"2027", ""},
  };
  for (const auto& [typed, stored] : cases) {
    ImportPlan plan =
        planImport({{"Имя", "Вылет"}, {"Анна", typed}}, optionsFor({"name", "from"}), none);
    ASSERT_EQ(plan.added.size(), 1u);
    EXPECT_EQ(textAt(plan.added[0], "from"), stored) << typed;
    if (*stored == '\0') {
      EXPECT_EQ(textAt(plan.added[0], "notes"), std::string("Вылет: ") + typed);
    }
  }
}

// c3 and c4 carry the same two words in opposite order, which makes a lookup by that name
// ambiguous. c1 has a phone and c2 a nick, so both of those ways of matching have a client to
// find.
class planImportMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    list.assign({
        json{{"id", "c1"},
             {"name", "Шахзод Турсунов"},
             {"phone", "+998 90 123 45 67"},
             {"tour", "Дубай"}},
        json{{"id", "c2"}, {"name", "Гульнора Каримова"}, {"tg", "gulnora_k"}},
        json{{"id", "c3"}, {"name", "Анна Ким"}},
        json{{"id", "c4"}, {"name", "Ким Анна"}},
    });
  }
  ImportPlan run(OnMatch onMatch) {
    return planImport(
        {
            {"Имя", "Телефон", "Telegram", "Тур", "Заметки"},
            {"Shaxzod Tursunov", "901234567", "", "Стамбул", "VIP"},  // c1 by phone
            {"Gulnora", "", "@Gulnora_K", "", "с сайта"},             // c2 by nick
            {"Tursunov Shahzod", "", "", "", "без телефона"},         // c1 by name alone
            {"Anna Kim", "", "", "", ""},                          // two clients of that name: none
            {"Шахзод Турсунов", "+998 91 000 00 00", "", "", ""},  // another phone: another person
            {"Шахзод Турсунов", "910000000", "", "", "снова"},     // the row just above
        },
        optionsFor({"name", "phone", "tg", "tour", "notes"}, onMatch), list);
  }
  ClientList list;
};

TEST_F(planImportMatch, SkipLeavesKnownPeopleAlone) {
  ImportPlan plan = run(OnMatch::skip);
  ASSERT_EQ(plan.added.size(), 2u);
  EXPECT_EQ(textAt(plan.added[0], "name"), "Anna Kim");
  EXPECT_EQ(textAt(plan.added[1], "phone"), "+998 91 000 00 00");
  EXPECT_TRUE(plan.updated.empty());
  ASSERT_EQ(plan.notes.size(), 4u);
  std::vector<std::pair<size_t, std::string>> matched;
  for (const ImportRowNote& n : plan.notes) {
    EXPECT_EQ(n.outcome, RowOutcome::skipped);
    EXPECT_EQ(n.why, "уже есть");
    matched.emplace_back(n.line, n.clientId);
  }
  EXPECT_EQ(matched, (std::vector<std::pair<size_t, std::string>>{
                         {2, "c1"}, {3, "c2"}, {4, "c1"}, {7, textAt(plan.added[1], "id")}}));
}

TEST_F(planImportMatch, FillEmptyAddsOnlyWhatTheCardLacksOncePerCard) {
  ImportPlan plan = run(OnMatch::fillEmpty);
  ASSERT_EQ(plan.updated.size(), 2u);
  const json& c1 = plan.updated[0];
  EXPECT_EQ(textAt(c1, "id"), "c1");
  EXPECT_EQ(textAt(c1, "tour"), "Дубай");  // filled before: kept
  EXPECT_EQ(textAt(c1, "name"), "Шахзод Турсунов");
  EXPECT_EQ(textAt(c1, "notes"), "VIP");  // the first row's; the third finds it filled
  EXPECT_EQ(textAt(c1, "updatedBy"), "Ира");
  EXPECT_EQ(plan.filledKeys[0], (std::vector<std::string>{"notes"}));
  EXPECT_EQ(textAt(plan.updated[1], "notes"), "с сайта");
  // The row matching a card added by this file fills that card.
  ASSERT_EQ(plan.added.size(), 2u);
  // This card is filled in place among the added ones, so it does not appear in `updated`.
  EXPECT_EQ(textAt(plan.added[1], "notes"), "снова");
  std::vector<std::string> why;
  for (const ImportRowNote& n : plan.notes) why.push_back(std::to_string(n.line) + " " + n.why);
  EXPECT_EQ(why, (std::vector<std::string>{"2 дополнена", "3 дополнена", "4 нечего дополнить",
                                           "7 дополнена"}));
}

TEST_F(planImportMatch, AddMakesACardOfEveryRow) {
  ImportPlan plan = run(OnMatch::add);
  // All six rows become cards, even those with a known phone or nick, and notes tell only of rows
  // that were not added.
  EXPECT_EQ(plan.added.size(), 6u);
  EXPECT_TRUE(plan.updated.empty());
  EXPECT_TRUE(plan.notes.empty());
}

}  // namespace
}  // namespace kr
