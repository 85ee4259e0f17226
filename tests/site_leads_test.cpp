// Website leads through the real cloud server: the key made once, the poll at start against a
// loopback lead.php (reached through the address stored in the site state file), the header and
// the address forms of the key, and the merge of polled enquiries.
#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/cloud_server.h"
#include "tests/fakes/lead_php.h"
#include "tests/lead_files.h"

namespace kr {
namespace {

using test::CloudServer;
using test::FakeLeadPhp;
using test::json;

const std::string kSiteFileName = "Лавента - сайт.json";
const std::string kSiteKey = "kr_0123456789abcdef0123456789abcdef";

// A cloud server whose site state points at the fake script.
struct SiteCloud {
  SiteCloud() { connect(); }
  void connect(int64_t last = 0) {
    json state = {{"url", php.url()}, {"key", kSiteKey}};
    if (last) state["last"] = last;
    test::writeText(s.file(kSiteFileName), state.dump(1));
  }
  json state() { return test::readJSONFile(s.file(kSiteFileName)); }
  FakeLeadPhp php{kSiteKey};
  CloudServer s;
};

TEST(sitePoller, KeyIsMadeOnceAndKeptOwnerOnly) {
  CloudServer s;
  s.start();
  json state = test::readJSONFile(s.file(kSiteFileName));
  std::string key = state.value("key", "");
  EXPECT_EQ(key.size(), 35u);
  EXPECT_TRUE(key.starts_with("kr_"));
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 3), std::string::npos);
  EXPECT_EQ(state, (json{{"key", key}}));
  EXPECT_EQ(test::fileMode(s.file(kSiteFileName)), 0600u);
  s.restart();
  EXPECT_EQ(test::readJSONFile(s.file(kSiteFileName)), (json{{"key", key}}));
}

TEST(sitePoller, PollsAtStartAndMergesEnquiries) {
  SiteCloud c;
  // An earlier client whose number ends with the five digits of a lead: too short to match.
  test::writeText(c.s.file(test::kClientsFileName),
                  R"([{"id":"c1","name":"Старый","phone":"+998 90 000 12345","status":"new"}])");
  c.php.setLeads({
      {{"n", 3},
       {"time", "2025-03-01T10:15:00+0500"},
       {"name", "Анна"},
       {"phone", "+998 90 123 45 67"},
       {"dest", "Дубай"},
       {"lang", "uz"},
       {"page", "/dubai"},
       {"utm_source", "ig_story"},
       {"utm_campaign", "Весна"},
       {"utm_content", "reel"}},
      {{"n", 4},
       {"time", "2025-03-01T11:00:00+05:00"},
       {"phone", "12345"},
       {"utm_source", "digital"}},
      {{"n", 5}, {"time", "2025-03-02T09:00:00Z"}, {"name", "Сайт"}, {"phone", "90 123 45 67"}},
  });
  c.s.start();
  // The highest number is stored once every enquiry of the poll has been taken in.
  for (int i = 0; i < 400 && c.state().value("last", 0) != 5; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  json list = test::clientsIn(c.s.dir.path);
  ASSERT_EQ(list.size(), 3u) << list;

  json anna = test::clientWith(list, "leadId", "site:1740806100:3");
  EXPECT_EQ(anna["source"], "Instagram");
  EXPECT_EQ(anna["tags"], "#instagram #сайт #Весна");
  EXPECT_EQ(anna["wish"], "Куда: Дубай\nЯзык: узбекский");
  EXPECT_EQ(anna["formName"], "Сайт: /dubai");
  EXPECT_EQ(anna["campaign"], "Весна");
  EXPECT_EQ(anna["adName"], "reel");
  EXPECT_EQ(anna["called"], "2025-03-01");
  EXPECT_EQ(anna["leadNew"], true);
  EXPECT_EQ(anna["remind"], zoneDate(nowMs()));
  // The third enquiry is the same person again.
  EXPECT_EQ(anna["leadIds"], "site:1740906000:5");
  EXPECT_EQ(anna["notes"], "📥 Повторная заявка: Сайт, 02.03.2025");

  json five = test::clientWith(list, "leadId", "site:1740808800:4");
  EXPECT_EQ(five["name"], "Заявка: Instagram");
  EXPECT_EQ(five["tags"], "#instagram #сайт");
  EXPECT_FALSE(test::clientWith(list, "id", "c1").contains("leadIds"));

  auto reqs = c.php.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].xKey, kSiteKey);
  EXPECT_EQ(reqs[0].params.at("since"), "0");
  EXPECT_FALSE(reqs[0].params.contains("key"));
  EXPECT_NEAR(std::stoll(reqs[0].params.at("_")), nowMs() / 1000, 60);
  // The highest number is kept, owner-only; a restart asks only for what came after it.
  EXPECT_EQ(c.state(), (json{{"url", c.php.url()}, {"key", kSiteKey}, {"last", 5}}));
  EXPECT_EQ(test::fileMode(c.s.file(kSiteFileName)), 0600u);
  c.s.restart();
  for (int i = 0; i < 100 && c.php.requests().size() < 2; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(c.php.requests().size(), 2u);
  EXPECT_EQ(c.php.requests()[1].params.at("since"), "5");
  EXPECT_EQ(test::clientsIn(c.s.dir.path).size(), 3u);
}

TEST(sitePoller, AsksAgainWithTheKeyInTheAddressWhenTheHeaderIsDropped) {
  SiteCloud c;
  c.connect(10);
  c.php.dropHeader(true);
  c.php.setLeads(
      {{{"n", 10}, {"phone", "+998 90 000 00 10"}},
       {{"n", 11}, {"time", "2025-05-05T05:05:05+0500"}, {"phone", "+998 90 000 00 11"}}});
  c.s.start();
  json list = test::waitForClients(c.s.dir.path, 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["leadId"], "site:1746403505:11");
  auto reqs = c.php.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_FALSE(reqs[0].params.contains("key"));
  EXPECT_EQ(reqs[1].params.at("key"), kSiteKey);
  EXPECT_EQ(reqs[1].params.at("since"), "10");
}

}  // namespace
}  // namespace kr
