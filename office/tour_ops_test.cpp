/*
 * Exercises the tour-operator list at three levels: cleaning one entry, the built-in list, and
 * decoding and reading the stored file. The file tests write the file into the fixture's data
 * directory first and only then take the store lock, which tourOps() requires. Entries are
 * compared through encodeTourOp, so the tests check what would reach the file or the page.
 */
#include "office/tour_ops.h"

#include <gtest/gtest.h>

#include "core/store.h"
#include "tests/test_util.h"
#include "web/embedded.h"

namespace kr {
namespace {

// An unusable logo or colour is dropped and the entry still accepted, while a blank name or a bad
// link refuses the whole entry.
TEST(cleanTourOp, NormalisesOrRefusesEachField) {
  // One character over each limit: 61 letters come back as 60 plus an ellipsis, and 201 as 200
  // plus an ellipsis.
  const std::string longName(61, 'n');
  const std::string longDesc(201, 'd');
  struct Case {
    TourOp in;
    std::string msg;  // "" when accepted
    TourOp out;       // the expected entry when accepted
  } cases[] = {
      {{"a", "  Malva  ", " tour.uz/search ", "ops/malva.png", "  x ", "#FFAA00"},
       "",
       {"a", "Malva", "https://tour.uz/search", "ops/malva.png", "x", "#FFAA00"}},
      {{"a", "M", "http://tour.uz", "0123456789abcdef01234567.webp", "", "#ffaa00"},
       "",
       {"a", "M", "http://tour.uz", "0123456789abcdef01234567.webp", "", "#ffaa00"}},
      {{"a", "M", "", "ops/Malva.png", "", "#fff"}, "", {"a", "M", "", "", "", ""}},
      {{"a", "M", "", "../x.png", "", "FFAA00"}, "", {"a", "M", "", "", "", ""}},
      {{"a", "M", "", "0123456789abcdef01234567.pdf", "", "#FFAA0G"},
       "",
       {"a", "M", "", "", "", ""}},
      {{"a", "M", "", "ops/a b.png", "", ""}, "", {"a", "M", "", "", "", ""}},
      {{"a", longName, "", "", longDesc, ""},
       "",
       {"a", std::string(60, 'n') + "…", "", "", std::string(200, 'd') + "…", ""}},
      {{"a", "   ", "https://tour.uz", "", "", ""}, "Укажите название туроператора", {}},
      {{"a", "Kompas", "ftp://tour.uz", "", "", ""}, "Неверная ссылка у «Kompas»", {}},
      {{"a", "Kompas", "https://", "", "", ""}, "Неверная ссылка у «Kompas»", {}},
      {{"a", "Kompas", "https://exa mple.uz", "", "", ""}, "Неверная ссылка у «Kompas»", {}},
      {{"a", "Kompas", "javascript://tour.uz/%0Aalert(1)", "", "", ""},
       "Неверная ссылка у «Kompas»",
       {}},
  };
  for (const Case& c : cases) {
    TourOp op = c.in;
    EXPECT_EQ(cleanTourOp(&op).message, c.msg) << c.in.name << " " << c.in.url;
    // A refused case carries `{}` as its expected entry, which must not be compared.
    if (!c.msg.empty()) continue;
    EXPECT_EQ(encodeTourOp(op), encodeTourOp(c.out)) << c.in.name << " " << c.in.url;
  }
}

TEST(cleanTourOp, MakesAnIdOnlyWhenEmpty) {
  TourOp op{"", "Malva"};
  ASSERT_TRUE(cleanTourOp(&op).isOk());
  EXPECT_EQ(op.id.size(), 12u);
  EXPECT_EQ(op.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  TourOp kept{"malva", "Malva"};
  // A given id stays even when it does not look like a generated one: "malva" is neither 12
  // characters long nor hexadecimal.
  ASSERT_TRUE(cleanTourOp(&kept).isOk());
  EXPECT_EQ(kept.id, "malva");
}

TEST(builtinTourOps, TwelveCleanEntriesWithLogosInTheImageFolder) {
  std::vector<TourOp> list = builtinTourOps();
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(encodeTourOp(list[0]).dump(),
            R"({"id":"malva","name":"MalvaTour","url":"https://malvatour.uz",)"
            R"("logo":"ops/malva.png","bg":"#6A2C91"})");
  EXPECT_EQ(list[11].id, "aqua");
  for (const TourOp& op : list) {
    // replaceTourOps cleans each entry, so cleaning must leave the built-in ones unchanged or
    // saving the list untouched would alter it.
    TourOp cleaned = op;
    EXPECT_TRUE(cleanTourOp(&cleaned).isOk()) << op.id;
    EXPECT_EQ(encodeTourOp(cleaned), encodeTourOp(op)) << op.id;
    EXPECT_EQ(op.logo, "ops/" + op.id + ".png");
    const WebFile* logo = findWebFile("img/" + op.logo);
    // ASSERT rather than EXPECT, because the next check dereferences the pointer.
    ASSERT_NE(logo, nullptr) << op.logo;
    EXPECT_TRUE(logo->data.starts_with("\x89PNG\r\n\x1a\n")) << op.logo;
  }
}

using TourOpsFile = test::DataDirFixture;

TEST(tourOps, FileThatIsNotAListOfEntriesFallsBackToBuiltIn) {
  const char* files[] = {"", "{}", "null", "[null]", "[{\"name\":5}]", "[1]", "not json"};
  for (const char* text : files) {
    // A new fixture for each text: the file is read on first use, so a list kept from an earlier
    // text would hide the next one.
    TourOpsFile f;
    test::writeText(dataPath(kTourOpsFile), text);
    MutexLock lock(store().mu);
    EXPECT_EQ(tourOps().size(), 12u) << text;
    EXPECT_EQ(test::readAll(dataPath(kTourOpsFile)), text);  // left as it was
  }
  TourOpsFile f;
  // One valid entry replaces the built-in list instead of adding to it, hence a size of 1 and not
  // 13.
  test::writeText(dataPath(kTourOpsFile), R"([{"id":"x","NAME":"Своя","extra":1}])");
  MutexLock lock(store().mu);
  ASSERT_EQ(tourOps().size(), 1u);
  EXPECT_EQ(tourOps()[0].name, "Своя");
}

// Keys in any case; one operator with a value of another type refuses the whole list.
TEST(decodeTourOps, AnyCaseKeysAndWrongTypesRefused) {
  std::vector<TourOp> list;
  ASSERT_TRUE(decodeTourOps(R"([{"ID":"a","Name":"A","url":"","bg":null,"extra":1}])", &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[0].name, "A");
  EXPECT_EQ(encodeTourOps(list),
            "[\n {\n  \"id\": \"a\",\n  \"name\": \"A\",\n  \"url\": \"\"\n }\n]");
  for (const char* bad : {R"([{"id":"a"},{"id":"b","logo":5}])", R"([{"id":"a"},null])", "{}"}) {
    // The output starts with one entry, so a refusal that emptied it or appended to it would
    // change the size.
    std::vector<TourOp> kept = list;
    EXPECT_FALSE(decodeTourOps(bad, &kept)) << bad;
    EXPECT_EQ(kept.size(), 1u) << bad;  // left as it was
  }
}

}  // namespace
}  // namespace kr
