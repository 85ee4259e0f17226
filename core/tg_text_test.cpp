/*
 * Pins the exact wording of the shared message texts: grouped numbers, prices, count words, cuts,
 * escapes and dates. Most checks compare whole strings, so a changed space or sign fails. Table
 * cases print their input on failure, which shows the row at fault.
 */
#include "core/tg_text.h"

#include <gtest/gtest.h>

#include "core/tz.h"

namespace kr {
namespace {

// Named so that a no-break space can be told from an ordinary one in the expected texts.
const std::string kNb = "\u00a0";

TEST(groupDigits, NoBreakSpaceBeforeEachGroupOfThree) {
  EXPECT_EQ(groupDigits(0), "0");
  EXPECT_EQ(groupDigits(999), "999");
  // The space falls where three digits remain, after the first of the four.
  EXPECT_EQ(groupDigits(1500), "1" + kNb + "500");
  EXPECT_EQ(groupDigits(1234567), "1" + kNb + "234" + kNb + "567");
  EXPECT_EQ(groupDigits(-1500), "-1" + kNb + "500");
}

TEST(priceText, NumbersAreRoundedAndGroupedWithTheCurrency) {
  // The second row covers the whole path: " 1500,5 " is trimmed, read as 1500.5, rounded to 1501
  // and grouped. A price stored as a JSON number counts as empty, and so does a missing one.
  struct Case {
    json client;
    std::string want;
  } cases[] = {
      {{{"price", "1 500"}}, "$1" + kNb + "500"},
      {{{"price", " 1500,5 "}, {"currency", "€"}}, "€1" + kNb + "501"},
      {{{"price", "2000000"}, {"currency", "сум"}}, "2" + kNb + "000" + kNb + "000 сум"},
      {{{"price", "договорная"}, {"currency", "₽"}}, "договорная ₽"},
      {{{"price", "  "}}, ""},
      {{{"price", 1500}}, ""},  // not a text
      {json::object(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(priceText(c.client, "price"), c.want) << c.client.dump();
}

TEST(plural, RussianCountWords) {
  // 11, 12, 111 and 112 guard the teens rule, which must win over the last digit; 101 shows that
  // it stops applying outside 11 to 19.
  struct Case {
    int64_t n;
    std::string want;
  } cases[] = {{1, "клиент"},   {21, "клиент"},    {3, "клиента"},  {22, "клиента"},
               {5, "клиентов"}, {11, "клиентов"},  {12, "клиентов"}, {112, "клиентов"},
               {0, "клиентов"}, {111, "клиентов"}, {101, "клиент"}};
  for (const Case& c : cases) {
    EXPECT_EQ(plural(c.n, "клиент", "клиента", "клиентов"), c.want) << c.n;
  }
}

TEST(sharedTexts, CutFirstLineDigitsAgentAndEscape) {
  EXPECT_EQ(cut("Самарканд", 4), "Сама…");
  EXPECT_EQ(cut("Бухара", 6), "Бухара");
  EXPECT_EQ(firstLine("  первая\nвторая  "), "первая");
  EXPECT_EQ(firstLine("  одна  "), "одна");
  EXPECT_EQ(onlyDigits("+998 (90) 123-45-67"), "998901234567");
  EXPECT_EQ(agentOf({{"agent", "  Олег "}}), "Олег");
  EXPECT_EQ(agentOf({{"agent", " "}}), "Без агента");
  EXPECT_EQ(html("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&#34;x&#34;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
  EXPECT_EQ(dmy("2025-03-07"), "07.03.2025");
  // Eight characters instead of ten, so the text comes back as it was.
  EXPECT_EQ(dmy("2025-3-7"), "2025-3-7");
}

TEST(today, IsTheDateInUtcPlusFive) {
  EXPECT_EQ(today().size(), 10u);
  // Expects the bot clock to carry no shift that would move it to another day.
  EXPECT_EQ(today(), zoneDate(nowMs()));
}

}  // namespace
}  // namespace kr
