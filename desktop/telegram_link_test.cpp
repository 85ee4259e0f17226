#include "desktop/telegram_link.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

TEST(telegramLink, NickMustBeATelegramUserName) {
  for (const char* bad :
       {"ab", "with-hyphen", "", "@agency", "a_very_long_name_of_thirty_three_c"}) {
    EXPECT_FALSE(telegramLink(bad, "")) << bad;
  }
  EXPECT_EQ(telegramLink("abc", "").value(), "tg://resolve?domain=abc");
  EXPECT_EQ(telegramLink("Agency_2024", "   ").value(), "tg://resolve?domain=Agency_2024");
}

TEST(telegramLink, TextTrimmedEncodedAndCutTo900Characters) {
  EXPECT_EQ(
      telegramLink("agency", "  Салом, тур? 50% & more ").value(),
      "tg://resolve?domain=agency&text=%D0%A1%D0%B0%D0%BB%D0%BE%D0%BC%2C+%D1%82%D1%83%D1%80%3F+"
      "50%25+%26+more");
  std::string longText(1000, 'x');
  EXPECT_EQ(telegramLink("agency", longText).value(),
            "tg://resolve?domain=agency&text=" + std::string(900, 'x'));
  // Characters, not bytes: 1000 Cyrillic letters keep 900 letters.
  std::string cyr;
  for (int i = 0; i < 1000; i++) cyr += "я";
  std::string link = telegramLink("agency", cyr).value();
  EXPECT_EQ(link.size(), std::string("tg://resolve?domain=agency&text=").size() + 900 * 6);
}

TEST(formEncode, UnreservedKeptSpaceAsPlus) {
  EXPECT_EQ(formEncode("a-b_c.d~e f/g+h"), "a-b_c.d~e+f%2Fg%2Bh");
}

}  // namespace
}  // namespace kr
