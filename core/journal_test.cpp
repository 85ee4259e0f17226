/*
 * Exercises the journal through its real file: tests either add entries and compare the exact
 * bytes, or write the bytes first and check what loading keeps. The fixture tests work on the
 * store's journal, which is read from disk at most once, so a prepared file has to be in place
 * before the first loadLog or addLog, and reopen() comes before a second load. The tests of
 * decodeLog and isMoneyLog need no fixture, as those functions touch neither the store nor the
 * disk.
 */
#include "core/journal.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/datadir.h"
#include "core/tz.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// The path comes from the fixture's own folder, not from dataPath, so it stays the same when a
// test points dataDir elsewhere.
struct JournalTest : ::testing::Test, test::DataDirFixture {
  std::string file() const { return dir.file(kJournalFile); }
};

TEST_F(JournalTest, WritesOneCompactLinePerEntry) {
  // Values follow LogEntry's member order: t, user, act, kind, id, name, text, sub; money keeps
  // its default. The quotes in the name must come out escaped.
  addLog({1700000000123, "Анна", "update", "tour", "a1b2c3d4e5f6", "Иван \"Ваня\"",
          "Тур: — → Анталья", "m1"});
  // The empty id, name and sub must leave no key in the line. A time of 5 is kept, since only 0 is
  // replaced by the clock.
  addLog({5, "Борис", "login", "user", "", "", "Вход в программу (127.0.0.1)", ""});
  EXPECT_EQ(test::readAll(file()),
            "{\"t\":1700000000123,\"u\":\"Анна\",\"a\":\"update\",\"k\":\"tour\","
            "\"id\":\"a1b2c3d4e5f6\",\"n\":\"Иван \\\"Ваня\\\"\",\"d\":\"Тур: — → Анталья\","
            "\"sub\":\"m1\"}\n"
            "{\"t\":5,\"u\":\"Борис\",\"a\":\"login\",\"k\":\"user\","
            "\"d\":\"Вход в программу (127.0.0.1)\"}\n");
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: read and
  // write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600);  // it names clients and staff

  // What was written reads back as the same entries.
  reopen();
  loadLog();
  ASSERT_EQ(store().journal.size(), 2u);
  EXPECT_EQ(store().journal[0].name, "Иван \"Ваня\"");
  EXPECT_EQ(store().journal[0].sub, "m1");
  EXPECT_EQ(store().journal[1].t, 5);
  EXPECT_EQ(store().journal[1].id, "");
}

TEST_F(JournalTest, TimeZeroMeansNow) {
  // The entry's time must lie between two clock readings, one taken before the call and one after
  // it.
  int64_t before = nowMs();
  addLog({0, "Анна", "login", "user", "", "", "x", ""});
  ASSERT_EQ(store().journal.size(), 1u);
  EXPECT_GE(store().journal[0].t, before);
  EXPECT_LE(store().journal[0].t, nowMs());
  // The file must hold the same time as memory, so addLog has to fill it in before it encodes the
  // line.
  EXPECT_NE(test::readAll(file()).find("{\"t\":" + std::to_string(store().journal[0].t) + ","),
            std::string::npos);
}

// Only t is required; other known keys may be missing or null, and unknown keys may hold values of
// any type. 9223372036854775807 is the largest int64 and passes, one more is refused. A second
// document after the first, or an array around the entry, fails the whole line.
TEST(decodeLog, AcceptsEntriesOnlyWithTheirTypes) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {R"({"t":1,"u":"A","a":"x","k":"tour","d":"d"})", true},
      {R"({"t":1})", true},
      {R"(  {"d":"d","t":9223372036854775807}  )", true},
      {R"({"t":1,"extra":{"deep":[1,{"t":"x"}]},"more":[true,null,1.5]})", true},
      {R"({"t":1,"u":null})", true},
      {R"({"t":0,"u":"A"})", false},
      {R"({"t":-5})", false},
      {R"({"u":"A"})", false},
      {R"({"t":"5"})", false},
      {R"({"t":1.5})", false},
      {R"({"t":9223372036854775808})", false},
      {R"({"t":1,"u":5})", false},
      {R"({"t":1,"d":["a"]})", false},
      {R"({"t":1,"sub":{}})", false},
      {R"({"t":1,"a":true})", false},
      {R"({"t":1} {"t":2})", false},
      {R"([{"t":1}])", false},
      {"7", false},
      {"null", false},
      {"", false},
      {R"({"t":1,"u":"A")", false},
  };
  for (const Case& c : cases) {
    LogEntry e;
    EXPECT_EQ(decodeLog(c.line, &e), c.ok) << c.line;
  }
  LogEntry e;
  // The keys stand in reverse order, so a reader that filled members by position would fail.
  // Joining the members in declaration order then shows any swap as a changed letter.
  ASSERT_TRUE(
      decodeLog(R"({"sub":"s","d":"D","n":"N","id":"I","k":"K","a":"A","u":"U","t":42})", &e));
  EXPECT_EQ(e.t, 42);
  EXPECT_EQ(e.user + e.act + e.kind + e.id + e.name + e.text + e.sub, "UAKINDs");
}

TEST_F(JournalTest, LoadSkipsBadLinesAndStopsAtAnOverlongOne) {
  std::string exact = R"({"t":3,"d":")";
  // The opening is 12 characters and the closing 2, so 1048562 fillers make exactly 1048576, the
  // longest line still read.
  exact += std::string(1048576 - exact.size() - 2, 'x') + "\"}";
  ASSERT_EQ(exact.size(), 1048576u);
  // With 12 characters before the filler and 2 after it, this line is 1048590 long, 14 over the
  // limit.
  std::string overlong = R"({"t":5,"d":")" + std::string(1048576, 'y') + "\"}";
  // Broken JSON, an empty line and a zero time are each skipped and reading goes on. The overlong
  // line ends it, so the valid entry with t 6 is never reached and entries 1, 2 and 3 remain.
  test::writeText(file(), R"({"t":1,"u":"A","d":"first"})"
                          "\n{not json\n\n"
                          R"({"t":0,"d":"zero"})"
                          "\n"
                          R"({"t":2,"u":"B","d":"second"})"
                          "\n" +
                              exact + "\n" + overlong +
                              "\n"
                              R"({"t":6,"d":"after"})"
                              "\n");
  loadLog();
  ASSERT_EQ(store().journal.size(), 3u);
  EXPECT_EQ(store().journal[0].text, "first");
  EXPECT_EQ(store().journal[1].text, "second");
  EXPECT_EQ(store().journal[2].t, 3);
}

// Large enough to be decoded and indexed in several pieces; the pieces must join in file order.
TEST_F(JournalTest, LargeJournalKeepsFileOrder) {
  std::string text;
  // 40000 lines divided by the minimum chunk of 8192 allow up to four threads, fewer where the
  // hardware has fewer. Each 1000th line is broken, which leaves 39960 entries and gaps that
  // loading must close up.
  for (int i = 1; i <= 40000; i++) {
    if (i % 1000 == 0) {
      text += "{broken\n";
      continue;
    }
    text += "{\"t\":" + std::to_string(i) + ",\"u\":\"U\",\"d\":\"Запись №" + std::to_string(i) +
            ";\"}\n";
  }
  test::writeText(file(), text);
  loadLog();
  ASSERT_EQ(store().journal.size(), 39960u);
  for (size_t i = 0; i < store().journal.size(); i++) {
    // Each run of 999 good lines is followed by one gap: index 998 gives 999 + 0 = 999, index 999
    // gives 1000 + 1 = 1001.
    int64_t want = static_cast<int64_t>(i + 1 + i / 999);  // every 1000th line is missing
    ASSERT_EQ(store().journal[i].t, want) << i;
  }
  const std::vector<std::string>& search = logSearchTexts();
  ASSERT_EQ(search.size(), store().journal.size());
  for (size_t i = 0; i < store().journal.size(); i++) {
    // The name is empty, so the text starts with the separating space; the Cyrillic capital and
    // the user's letter are both lower-cased.
    ASSERT_EQ(search[i], " запись №" + std::to_string(store().journal[i].t) + "; u") << i;
  }
}

TEST_F(JournalTest, LoadsOnlyOnceAndMissingFileIsEmpty) {
  // A missing file still counts as loaded, because the flag is set before the read is tried.
  loadLog();
  EXPECT_TRUE(store().journal.empty());
  // Lines written by someone else after the load are not read again.
  test::writeText(file(), "{\"t\":1,\"d\":\"outside\"}\n");
  addLog({2, "A", "login", "user", "", "", "inside", ""});
  ASSERT_EQ(store().journal.size(), 1u);
  EXPECT_EQ(store().journal[0].text, "inside");
  // The outside line survives because addLog appends to the file and does not rewrite it from
  // memory.
  EXPECT_EQ(test::readAll(file()),
            "{\"t\":1,\"d\":\"outside\"}\n"
            "{\"t\":2,\"u\":\"A\",\"a\":\"login\",\"k\":\"user\",\"d\":\"inside\"}\n");
}

TEST_F(JournalTest, EntryAfterATornLineSurvivesTheNextLoad) {
  test::writeText(file(), "{\"t\":1,\"d\":\"whole\"}\n{\"t\":2,\"d\":\"cut off by a cr");
  // addLog loads the file first and finds no newline at its end, so it writes one before the new
  // entry. Without it the entry would be glued to the torn text and neither would decode.
  addLog({3, "A", "update", "tour", "", "", "new", ""});
  reopen();
  loadLog();
  ASSERT_EQ(store().journal.size(), 2u);
  EXPECT_EQ(store().journal[0].text, "whole");
  EXPECT_EQ(store().journal[1].text, "new");
  // The repair happens once; later lines follow normally.
  addLog({4, "A", "update", "tour", "", "", "next", ""});
  EXPECT_EQ(test::readAll(file()),
            "{\"t\":1,\"d\":\"whole\"}\n{\"t\":2,\"d\":\"cut off by a cr\n"
            "{\"t\":3,\"u\":\"A\",\"a\":\"update\",\"k\":\"tour\",\"d\":\"new\"}\n"
            "{\"t\":4,\"u\":\"A\",\"a\":\"update\",\"k\":\"tour\",\"d\":\"next\"}\n");
}

TEST_F(JournalTest, UnwritableFileKeepsEntryInMemory) {
  dataDir = dir.file("missing-folder");
  addLog({7, "A", "login", "user", "", "", "only here", ""});
  // addLog stores the entry in memory before it tries the file, so a failed append costs only the
  // copy on disk.
  ASSERT_EQ(store().journal.size(), 1u);
  EXPECT_EQ(store().journal[0].text, "only here");
  EXPECT_FALSE(test::exists(dataPath(kJournalFile)));
}

// Lines in the file carry no money key: older ones are told by their labels, newer by the act.
TEST(isMoneyLog, ReadLinesByActOrOldMoneyLabels) {
  // Labels are matched anywhere in the text and most include their colon: "Цена 100" and "Цена на
  // человека" do not contain "Цена:", so they are not about money.
  struct Case {
    const char* act;
    const char* text;
    bool money;
  } cases[] = {
      {"price", "Оклад: 100 $", true},           {"update", "Тур: — → Анталья; Цена: 1 → 2", true},
      {"update", "Цена по прайсу: 1 → 2", true}, {"update", "Себестоимость: — → 5", true},
      {"update", "Стоимость: — → 5", true},      {"update", "Комиссия: 1 → 2", true},
      {"pay", "Удалена оплата $500", true},      {"update", "Цена 100", false},
      {"update", "Заметки изменены", false},     {"member", "Цена на человека → 5", false},
  };
  for (const Case& c : cases) {
    LogEntry e;
    // The trip through encodeLog drops the money flag, so decodeLog has to work it out from the
    // act and the text.
    std::string line = dumpJSON(encodeLog({1, "A", c.act, "tour", "", "", c.text, ""}));
    ASSERT_TRUE(decodeLog(line, &e)) << line;
    EXPECT_EQ(isMoneyLog(e), c.money) << c.act << " " << c.text;
  }
}

TEST_F(JournalTest, NewEntriesAreMoneyByActAndWriteNoMoneyKey) {
  addLog({5, "A", std::string(kMoneyAct), "att", "", "B", "Штраф: 10 $", ""});
  // The text contains "Цена:", but addLog goes by the act alone, so words typed by a user do not
  // mark a new entry.
  addLog({6, "A", "update", "tour", "c1", "C", "Пожелание: «Цена: любая»", ""});
  ASSERT_EQ(store().journal.size(), 2u);
  EXPECT_TRUE(isMoneyLog(store().journal[0]));
  EXPECT_FALSE(isMoneyLog(store().journal[1]));
  EXPECT_EQ(
      test::readAll(file()),
      "{\"t\":5,\"u\":\"A\",\"a\":\"price\",\"k\":\"att\",\"n\":\"B\",\"d\":\"Штраф: 10 $\"}\n"
      "{\"t\":6,\"u\":\"A\",\"a\":\"update\",\"k\":\"tour\",\"id\":\"c1\",\"n\":\"C\","
      "\"d\":\"Пожелание: «Цена: любая»\"}\n");
}

}  // namespace
}  // namespace kr
