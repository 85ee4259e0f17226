/*
 * Checks how a form entry becomes an incoming lead, without a store or network, by calling
 * metaToIncoming directly. Entries are built with a creation time relative to the present, because
 * freshness is judged against the clock. The cases cover wish lines, the fallbacks for name and
 * tag, the source, and the 48-hour rule of a first sync.
 */
#include "leads/meta_lead.h"

#include <gtest/gtest.h>

#include "core/tz.h"

namespace kr {
namespace {

MetaLead lead(std::vector<LeadField> fields, const std::string& platform = "ig",
              int64_t agoSec = 3600) {
  // The age is turned into a UTC stamp in Meta's form, which parseMetaTime reads back to the same
  // second.
  int64_t t = nowMs() / 1000 - agoSec;
  std::time_t tt = t;
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S+0000", &tm);
  // The ad is "Ad 1" and the campaign is empty, so unless a test sets a campaign the second tag
  // comes from the form name.
  return {"L1", stamp, "Ad 1", "", platform, std::move(fields)};
}

TEST(metaToIncoming, WishLinesFromLabelledAndOwnQuestions) {
  // The empty city and the blank answer must give no line, while both emails give one each, in the
  // order of the form.
  MetaLead l = lead({{"full_name", {"Анна Петрова"}},
                     {"phone_number", {"+998 90 123 45 67"}},
                     {"email", {" anna@example.com "}},
                     {"city", {""}},
                     {"how_many_people?", {"2", "3"}},
                     {"куда_хотите_поехать ?", {"Дубай"}},
                     {"empty_answer", {" "}},
                     {"email", {"second@example.com"}}});
  IncomingLead in = metaToIncoming("Форма лето", false, l);
  EXPECT_EQ(in.name, "Анна Петрова");
  EXPECT_EQ(in.phone, "+998 90 123 45 67");
  EXPECT_EQ(in.wish,
            (std::vector<std::string>{"Email: anna@example.com", "How many people: 2, 3",
                                      "Куда хотите поехать: Дубай", "Email: second@example.com"}));
  EXPECT_EQ(in.source, "Instagram");
  EXPECT_EQ(in.tags, (std::vector<std::string>{"#instagram", "#Форма_лето"}));
  EXPECT_EQ(in.leadId, "L1");
  EXPECT_EQ(in.adName, "Ad 1");
  EXPECT_EQ(in.formName, "Форма лето");
  EXPECT_TRUE(in.fresh);
}

TEST(metaToIncoming, NameFallbacksSourceAndCampaignTag) {
  // The blank last name must leave no trailing space, and the campaign must win over the form name
  // for the tag.
  MetaLead parts = lead({{"first_name", {"Анна"}}, {"last_name", {" "}}}, "fb");
  parts.campaignName = "Summer Promo!";
  IncomingLead a = metaToIncoming("Форма", false, parts);
  EXPECT_EQ(a.name, "Анна");
  EXPECT_EQ(a.source, "Facebook");
  EXPECT_EQ(a.tags, (std::vector<std::string>{"#facebook", "#Summer_Promo"}));
  EXPECT_EQ(a.campaign, "Summer Promo!");

  // Any platform other than exactly "fb" counts as Instagram, also for the default name.
  IncomingLead b = metaToIncoming("", false, lead({{"phone_number", {"123"}}}, "FB"));
  EXPECT_EQ(b.name, "Заявка из Instagram");
  EXPECT_EQ(b.source, "Instagram");
  EXPECT_EQ(b.tags, (std::vector<std::string>{"#instagram"}));
}

TEST(metaToIncoming, FirstSyncTakesOldLeadsQuietly) {
  // 47 and 49 hours keep an hour's distance from the limit, so the time the test takes cannot
  // change the result. The last case shows that three days do not matter after the first sync.
  struct Case {
    bool firstSync;
    int64_t ago;
    bool fresh;
  } cases[] = {
      {true, 3600, true},       {true, 47 * 3600, true},  {true, 49 * 3600, false},
      {true, 3 * 86400, false}, {false, 3 * 86400, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(metaToIncoming("F", c.firstSync, lead({}, "ig", c.ago)).fresh, c.fresh)
        << c.firstSync << " " << c.ago;
  }
}

}  // namespace
}  // namespace kr
