/*
 * Checks how one website enquiry turns into an IncomingLead and what the saved connection files
 * look like as text. The lead tests build a SiteLead in memory, pass it to siteToIncoming and
 * compare the fields that come back. The last test compares encodeSite and encodeMeta with exact
 * strings. No test starts the poller or loads the saved connection, so they can run in any order.
 */
#include "leads/site.h"

#include <gtest/gtest.h>

namespace kr {
namespace {

using Lines = std::vector<std::string>;

// "INSTAgram" holds no "ig", so a search for those two letters alone would miss it.
TEST(siteToIncoming, SourceFromUtmSource) {
  struct Case {
    const char* utm;
    const char* source;
    Lines tags;
  } cases[] = {
      {"ig_story", "Instagram", {"#instagram", "#сайт"}},
      {"digital", "Instagram", {"#instagram", "#сайт"}},  // merely contains "ig"
      {"INSTAgram", "Instagram", {"#instagram", "#сайт"}},
      {"fb_feed", "Facebook", {"#facebook", "#сайт"}},
      {"Telegram channel", "Telegram", {"#telegram", "#сайт"}},
      {"google", "Сайт", {"#сайт"}},
      {"", "Сайт", {"#сайт"}},
  };
  for (const Case& c : cases) {
    IncomingLead in = siteToIncoming({.n = 1, .utmSource = c.utm});
    EXPECT_EQ(in.source, c.source) << c.utm;
    EXPECT_EQ(in.tags, c.tags) << c.utm;
  }
}

TEST(siteToIncoming, WishLinesTagsAndIds) {
  SiteLead l{.n = 17,
             .time = "2025-03-01T10:15:00+05:00",
             .name = "Анна",
             .phone = "+998901234567",
             .dest = " Дубай ",
             .when = "  ",
             .people = "2",
             .comment = "Без пересадок",
             .page = "/dubai",
             .lang = "uz",
             .utmCampaign = "",
             .utmContent = "ad7"};
  IncomingLead in = siteToIncoming(l);
  EXPECT_EQ(in.wish, (Lines{"Куда:  Дубай ", "Сколько человек: 2", "Комментарий: Без пересадок",
                            "Язык: узбекский"}));
  // The tag takes the destination without its outer blanks, while the wish line above keeps them.
  EXPECT_EQ(in.tags, (Lines{"#сайт", "#Дубай"}));
  // 10:15 at +05:00 is 05:15 UTC. The same number then goes into leadId, ahead of the lead number
  // 17.
  EXPECT_EQ(in.created, 1740806100);
  EXPECT_EQ(in.leadId, "site:1740806100:17");
  EXPECT_EQ(in.formName, "Сайт: /dubai");
  EXPECT_EQ(in.adName, "ad7");
  EXPECT_TRUE(in.fresh);

  // The campaign wins over the destination, the page is the last resort.
  l.utmCampaign = "Весна 2025";
  EXPECT_EQ(siteToIncoming(l).tags.back(), "#Весна_2025");
  EXPECT_EQ(siteToIncoming({.n = 1, .page = "/uae"}).tags, (Lines{"#сайт", "#uae"}));
  // The language code is matched in lower case only: "uz" gave a line above, "UZ" gives none.
  EXPECT_EQ(siteToIncoming({.n = 1, .lang = "UZ"}).wish, Lines{});
}

TEST(stateFiles, OneSpaceIndentAndEmptyMembersLeftOut) {
  EXPECT_EQ(encodeSite({}), "{}");
  EXPECT_EQ(
      encodeSite({"https://tour.uz/lead/lead.php", "kr_00", 12}),
      "{\n \"url\": \"https://tour.uz/lead/lead.php\",\n \"key\": \"kr_00\",\n \"last\": 12\n}");
  EXPECT_EQ(encodeSite({"", "kr_00", 0}), "{\n \"key\": \"kr_00\"\n}");
  // The form numbers come out sorted by key, though f2 is given first.
  EXPECT_EQ(encodeMeta({"p1", "", "tok", {{"f2", 20}, {"f1", 10}}}),
            "{\n \"pageId\": \"p1\",\n \"pageToken\": \"tok\",\n \"since\": {\n  \"f1\": 10,\n"
            "  \"f2\": 20\n }\n}");
}

}  // namespace
}  // namespace kr
