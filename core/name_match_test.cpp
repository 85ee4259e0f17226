#include "core/name_match.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/latin_name.h"
#include "tests/test_util.h"

namespace kr {
namespace {

// The table of names shared with the pages' rule test.
json namePairs() {
  return json::parse(test::readAll(KR_SOURCE_DIR "/tests/fixtures/name_pairs.json"));
}

std::string matchName(NameMatch m) {
  switch (m) {
    case NameMatch::sameWords:
      return "same";
    case NameMatch::nearSpelling:
      return "near";
    case NameMatch::none:
      break;
  }
  return "none";
}

TEST(latinName, FoldsEachSpellingToOneForm) {
  json table = namePairs();
  ASSERT_FALSE(table["latin"].empty());
  for (const json& row : table["latin"]) {
    EXPECT_EQ(latinName(row[0].get<std::string>()), row[1].get<std::string>()) << row[0];
  }
}

TEST(nameWords, SortedWithoutPunctuation) {
  EXPECT_EQ(nameWords("  Tursunov, Shaxzod (O'tkir) "),
            (std::vector<std::string>{"shahzod", "tursunov", "utkir"}));
  EXPECT_TRUE(nameWords(" - . ").empty());
}

TEST(namesMatch, TableOfSpellingPairs) {
  json table = namePairs();
  ASSERT_GT(table["pairs"].size(), 40u);
  for (const json& row : table["pairs"]) {
    std::string a = row["a"], b = row["b"];
    SCOPED_TRACE(a + " | " + b);
    EXPECT_EQ(matchName(namesMatch(a, b)), row["match"]);
    EXPECT_EQ(matchName(namesMatch(b, a)), row["match"]) << "the rule is symmetric";
  }
}

TEST(nearWords, LimitsGrowWithTheWord) {
  struct Case {
    const char* a;
    const char* b;
    bool near;
  } cases[] = {
      {"ali", "oli", false},             // three letters must be equal
      {"anor", "anar", true},            // four letters: one vowel
      {"anvar", "anvor", true},          //
      {"anvar", "ancar", false},         // a consonant for a consonant counts two
      {"rustam", "rustamm", true},       // one insertion
      {"rustam", "rusta", true},         // one deletion
      {"rustam", "rostom", false},       // two vowels in six letters
      {"abdulaziz", "abdulazez", true},  // eight and more: two
      {"abdulaziz", "abdulozez", true},
      {"abdulaziz", "abdolozez", false},  // three
      {"karimov", "karimova", false},     // the feminine form is another name
      {"tursunova", "tursunov", false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(nearWords(k.a, k.b), k.near) << k.a << " " << k.b;
    EXPECT_EQ(nearWords(k.b, k.a), k.near) << k.b << " " << k.a;
  }
}

}  // namespace
}  // namespace kr
