// Meta lead forms through the real cloud server against the loopback Graph API (reached through
// KR_GRAPH_API; the page comes from the Meta state file in KR_DATA): the first sync of a form,
// the notice for fresh leads only, the retry without ad fields, paging and its limit, and a
// failing form that does not stop the others.
#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/cloud_server.h"
#include "tests/fakes/graph_api.h"
#include "tests/lead_files.h"
#include "tests/tg_server.h"

namespace kr {
namespace {

using test::FakeGraphApi;
using test::FakeLead;
using test::json;
using test::metaLeadAt;

const std::string kMetaFileName = "Лавента - instagram.json";

int64_t nowSec() {
  return nowMs() / 1000;
}

json fields(const std::string& name, const std::string& phone) {
  return json::array({{{"name", "full_name"}, {"values", {name}}},
                      {{"name", "phone_number"}, {"values", {phone}}}});
}

void connectPage(const std::string& folder) {
  test::writeText(folder + "/" + kMetaFileName,
                  json({{"pageId", "p1"}, {"pageName", "Агентство"}, {"pageToken", "t1"}}).dump(1));
}

// Waits until the state file records a sync point for the form; the file then.
json waitForSince(const std::string& folder, const std::string& form) {
  json state;
  for (int i = 0; i < 400; i++) {
    state = test::readJSONFile(folder + "/" + kMetaFileName);
    if (state.is_object() && state.contains("since") && state["since"].contains(form)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return state;
}

TEST(metaPoller, FirstSyncTakesOldLeadsQuietlyAndAnnouncesFreshOnes) {
  FakeGraphApi graph;
  test::TgServer t({graph.env()});
  constexpr int64_t kChat = 800;
  graph.reply("/p1/leadgen_forms",
              {{"data", {{{"id", "f1"}, {"name", "Лето"}, {"status", "ACTIVE"}}}}});
  int64_t oldTime = nowSec() - 3 * 86400, newTime = nowSec() - 3600;
  json fresh = fields("Новая", "+998 90 000 00 02");
  fresh.push_back({{"name", "email"}, {"values", {"a@b.uz"}}});
  graph.setLeads("f1", {metaLeadAt("old1", oldTime, fields("Старый", "+998 90 000 00 01")),
                        metaLeadAt("new1", newTime, fresh)});
  connectPage(t.s.dir.path);
  // The sync waits until the restarted bot is connected and the head has linked Telegram, so
  // that its notice can go out.
  graph.hold(true);
  size_t polls = t.api.calls("getUpdates").size();
  t.s.restart();
  t.api.waitCalls("getUpdates", polls + 1);
  t.link(t.headId(), kChat);
  graph.hold(false);

  json list = test::waitForClients(t.s.dir.path, 2);
  ASSERT_EQ(list.size(), 2u);
  json old = test::clientWith(list, "leadId", "old1");
  EXPECT_EQ(old["name"], "Старый");
  EXPECT_EQ(old["leadNew"], false);
  EXPECT_EQ(old["remind"], "");
  EXPECT_EQ(old["tags"], "#instagram #Лето");
  EXPECT_EQ(old["called"], zoneDate(oldTime * 1000));
  json now = test::clientWith(list, "leadId", "new1");
  EXPECT_EQ(now["leadNew"], true);
  EXPECT_EQ(now["remind"], zoneDate(nowMs()));
  EXPECT_EQ(now["wish"], "Email: a@b.uz");
  EXPECT_EQ(now["formName"], "Лето");

  EXPECT_EQ(t.nthText(kChat, 2),
            "🆕 <b>Новая заявка!</b> · Instagram\n👤 <b>Новая</b>\n📞 +998 90 000 00 02\n"
            "💬 Email: a@b.uz\n\n👉 Откройте CRM → «Заявки» и нажмите «Взять себе».");
  t.ask(kChat, "/kpi");  // a later reply shows nothing came in between
  EXPECT_EQ(t.textCount(kChat), 3u);

  json state = waitForSince(t.s.dir.path, "f1");
  EXPECT_EQ(state, (json{{"pageId", "p1"},
                         {"pageName", "Агентство"},
                         {"pageToken", "t1"},
                         {"since", {{"f1", newTime}}}}));
  EXPECT_EQ(test::fileMode(t.s.file(kMetaFileName)), 0600u);
  auto reqs = graph.requests("/f1/leads");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].params.at("access_token"), "t1");
  EXPECT_EQ(reqs[0].params.at("limit"), "100");
  EXPECT_EQ(reqs[0].params.at("fields"),
            "id,created_time,field_data,ad_name,campaign_name,platform,is_organic");
  json filter = json::parse(reqs[0].params.at("filtering"));
  EXPECT_EQ(filter[0]["field"], "time_created");
  EXPECT_EQ(filter[0]["operator"], "GREATER_THAN");
  EXPECT_NEAR(filter[0]["value"].get<int64_t>(), nowSec() - 30 * 86400, 120);
  auto forms = graph.requests("/p1/leadgen_forms");
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms[0].params,
            (std::map<std::string, std::string>{
                {"access_token", "t1"}, {"fields", "id,name,status"}, {"limit", "100"}}));
}

TEST(metaPoller, RetriesWithoutAdFieldsFollowsPagesAndSkipsAFailingForm) {
  FakeGraphApi graph;
  graph.reply("/p1/leadgen_forms", {{"data",
                                     {{{"id", "f1"}, {"name", "Много"}, {"status", "ACTIVE"}},
                                      {{"id", "f2"}, {"name", "Сломана"}, {"status", "ACTIVE"}},
                                      {{"id", "f3"}, {"name", "Одна"}, {"status", "ARCHIVED"}}}}});
  // 22 leads of three to ten days ago, oldest first, one per page: 20 requests take 20 of them.
  std::vector<FakeLead> many;
  int64_t start = nowSec() - 10 * 86400;
  for (int i = 0; i < 22; i++) {
    many.push_back(metaLeadAt(
        "m" + std::to_string(i), start + i * 3600,
        fields("Клиент " + std::to_string(i), "+998 91 000 00 " + std::to_string(10 + i)), "ig",
        "Кампания", "Объявление"));
  }
  graph.setLeads("f1", many);
  graph.refuseAdFields("f1");
  graph.setPageSize(1);
  graph.fail("/f2/leads", "Error validating access token", 190);
  int64_t oneTime = nowSec() - 7200;
  // A lead without an id is refused rather than taken for every client without one.
  graph.setLeads("f3", {metaLeadAt("one", oneTime, fields("Фейсбук", "+998 93 111 22 33"), "fb",
                                   "Осень 2025", "ad"),
                        metaLeadAt("", oneTime - 60, fields("Без id", "+998 93 444 55 66"), "fb")});
  test::CloudServer s({graph.env()});
  connectPage(s.dir.path);
  s.start();

  json state = waitForSince(s.dir.path, "f3");
  EXPECT_EQ(state["since"], (json{{"f1", start + 19 * 3600}, {"f3", oneTime}}));
  json list = test::clientsIn(s.dir.path);
  ASSERT_EQ(list.size(), 21u);
  json first = test::clientWith(list, "leadId", "m0");
  EXPECT_EQ(first["campaign"], "");
  EXPECT_EQ(first["adName"], "");
  EXPECT_EQ(first["tags"], "#instagram #Много");
  EXPECT_EQ(first["leadNew"], false);
  EXPECT_FALSE(test::clientWith(list, "leadId", "m19").is_null());
  EXPECT_TRUE(test::clientWith(list, "leadId", "m20").is_null());
  json fb = test::clientWith(list, "leadId", "one");
  EXPECT_EQ(fb["source"], "Facebook");
  EXPECT_EQ(fb["tags"], "#facebook #Осень_2025");
  EXPECT_EQ(fb["campaign"], "Осень 2025");
  EXPECT_EQ(fb["adName"], "ad");
  EXPECT_NE(test::readAll(s.proc.err).find("addIncoming: заявка без id не принята (Facebook)"),
            std::string::npos);

  auto reqs = graph.requests("/f1/leads");
  ASSERT_EQ(reqs.size(), 21u);  // the refused request, the retry and 19 next pages
  EXPECT_EQ(reqs[1].params.at("fields"), "id,created_time,field_data,platform,is_organic");
  EXPECT_EQ(reqs[2].params.at("after"), "1");
  EXPECT_EQ(reqs[20].params.at("after"), "19");
}

}  // namespace
}  // namespace kr
