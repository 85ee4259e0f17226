/*
 * Checks the Unicode helpers and the pattern functions on small literal inputs. The text cases mix
 * Cyrillic, Latin and unusual spaces, so that counting bytes or handling only ASCII would fail.
 * The pattern cases set accepted values beside near misses.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include "core/patterns.h"

namespace kr {
namespace {

TEST(text, CountsCharactersAndLowersAnyScript) {
  EXPECT_EQ(charCount("Ёжик"), 4u);
  EXPECT_EQ(toLower("ЁЖИК Oʻzbek ÄÖ"), "ёжик oʻzbek äö");
  EXPECT_EQ(upperFirst("ёжик ёж"), "Ёжик ёж");
  EXPECT_EQ(upperFirst(""), "");
  // U+00A0 is matched by isSpace's explicit list and U+2003 by its category, so both branches are
  // exercised.
  EXPECT_EQ(collapseSpaces("\u00a0 Анна\t\n  Петрова \u2003"), "Анна Петрова");
  EXPECT_EQ(trimSpace("  a b  "), "a b");
  EXPECT_EQ(cutChars("Привет", 3), "При…");
  EXPECT_EQ(cutChars("Привет", 6), "Привет");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(charCount("a\xff" "b"), 3u);  // a broken byte counts as one character
}

TEST(patterns, HashtagsAndTags) {
  // The comma and the exclamation mark end a tag, and a "#" with nothing after it gives none.
  EXPECT_EQ(findHashtags("Горящий #тур в #Dubai_2025, #ёлка! # #"),
            (std::vector<std::string>{"#тур", "#Dubai_2025", "#ёлка"}));
  EXPECT_EQ(replaceNonWord("Instagram — лид-форма №1", "_"), "Instagram_лид_форма_1");
}

TEST(patterns, Shapes) {
  // Rejected values differ from accepted ones in one respect, such as 23 hex digits instead of 24
  // or four leading digits instead of five.
  struct Case {
    bool (*check)(std::string_view);
    const char* value;
    bool ok;
  } cases[] = {
      {isFileId, "0123456789abcdef01234567.heic", true},
      {isFileId, "0123456789abcdef01234567.exe", false},
      {isFileId, "0123456789abcdef0123456.pdf", false},
      {isFileId, "0123456789abcdef01234567.pdf/..", false},
      {isBotToken, "12345:abcdefghijklmnopqrstuvwxyz0123-_", true},
      {isBotToken, "1234:abcdefghijklmnopqrstuvwxyz0123-_", false},
      {isBotToken, "12345:short", false},
      {isTgUsername, "anna_k", true},
      {isTgUsername, "ab", false},
      {isTgUsername, "@anna", false},
      {isColor, "#A0b1C2", true},
      {isColor, "#A0b1C", false},
      {isOperatorLogo, "ops/anex-tour_1.png", true},
      {isOperatorLogo, "ops/Anex.png", false},
      {isOperatorLogo, "ops/../x.png", false},
      {isOperatorLogo, "0123456789abcdef01234567.webp", true},
      {isOperatorLogo, "0123456789abcdef01234567.pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.value), c.ok) << c.value;
}

}  // namespace
}  // namespace kr
