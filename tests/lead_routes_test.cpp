// The Meta and website-lead routes of the main computer's local API through the real office
// executable, against the loopback Graph API (KR_GRAPH_API) and loopback lead.php scripts (their
// addresses entered through the routes). Each test runs in a network namespace of its own, as
// the main computer takes the fixed office-network ports.
#include <gtest/gtest.h>

#include "core/tz.h"
#include "tests/cloud_server.h"
#include "tests/desktop_run.h"
#include "tests/fakes/graph_api.h"
#include "tests/fakes/lead_php.h"
#include "tests/lead_files.h"
#include "tests/netns.h"

namespace kr {
namespace {

using test::body;
using test::DesktopRun;
using test::FakeGraphApi;
using test::FakeLeadPhp;
using test::json;

// Runs the office program as a separate process and talks to it only through its local routes, its
// files and the fake services it calls. A typical test sets up the fakes, starts the main
// computer, connects a source of leads and then waits for the background poller or asks for a
// sync. The outcome is checked three ways: in the reply, in the state file and in the clients
// file. Pollers work on their own schedule, so results they produce are waited for instead of read
// once.
const std::string kMetaFileName = "Лавента - instagram.json";
const std::string kSiteFileName = "Лавента - сайт.json";
// Shown instead of Meta's own wording when a request fails with code 190, whether for one form or
// for the whole page.
const std::string kTokenMessage =
    "Ключ доступа Meta больше не действует — подключите Instagram заново";
const std::string kNoForms =
    "У страницы пока нет лид-форм. Создайте рекламу с целью «Лиды» и мгновенной формой.";
// Closes both "page not found" explanations below, and only Meta's own answer may follow it.
const std::string kAdvice =
    "Проверьте: 1) при создании маркера в окне «Какие страницы использовать?» отмечена страница "
    "компании; 2) вы вошли тем Facebook, который управляет страницей; 3) Instagram привязан к "
    "странице Facebook (Instagram → Настройки → Аккаунты центр / Публичная страница).";

// The office edition set up as the main computer.
struct MainComputer {
  // The settings file is written before the start, so the program finds the server mode when it
  // comes up. Pass start = false to put more state files in place first, then start it through d.
  explicit MainComputer(std::vector<std::string> env, bool start = true)
      : d("kalmorin-crm-office", std::move(env)) {
    test::writeText(d.file("Лавента - настройки.json"), R"({"mode": "server", "server": ""})");
    if (start) d.start();
  }
  json get(const std::string& path) { return body(d.get(path)); }
  // The reply's status and body.
  std::pair<int, json> post(const std::string& path, const json& b = json::object()) {
    auto r = d.post(path, b);
    // Without a response the pair is {0, null}, which fails the caller's comparison instead of
    // reading an empty result.
    if (!r) return {0, nullptr};
    return {r->status, body(r)};
  }
  // Waits until GET `path` has the key; the reply then.
  json waitFor(const std::string& path, const std::string& key) {
    json r;
    // Up to 400 tries 50 ms apart, about 20 seconds. If the key never appears the last reply is
    // returned, and the caller's own check then fails.
    for (int i = 0; i < 400; i++) {
      r = get(path);
      if (r.contains(key)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return r;
  }
  DesktopRun d;
};

// Builds the whole expected pair, so a comparison also catches extra keys in the reply, not just a
// wrong message.
std::pair<int, json> error(int status, const std::string& message) {
  return {status, json{{"error", message}}};
}

// The spaces around the app id and the user token are intended: the exchange request is checked
// for the trimmed values. Each connect attempt can reuse this form.
json connectForm() {
  return {{"appId", " 123 "}, {"appSecret", "s3cret"}, {"userToken", " short1 "}};
}

TEST(siteRoutes, AddressIsTestedBeforeItIsStored) {
  // Comes before anything else, so that no process is started and no port is taken when the answer
  // is false.
  if (!test::inOwnNetns()) return;
  MainComputer m({"KR_SITE_DOMAIN=tour.example"});
  json first = m.get("/api/local/site");
  // The key is generated by the program and cannot be known in advance, so it is read first and
  // then used to check the whole reply. It exists before any address has been entered.
  std::string key = first.value("key", "");
  EXPECT_EQ(first, (json{{"url", ""}, {"key", key}, {"connected", false}}));
  EXPECT_TRUE(key.starts_with("kr_"));

  // The address has spaces and no scheme: it is trimmed and tried as https. Only the start of the
  // message is compared, since the text after the colon depends on the connection error.
  auto [status, reply] = m.post("/api/local/site", {{"url", " 127.0.0.1:9/lead.php "}});
  EXPECT_EQ(status, 400);
  EXPECT_TRUE(
      reply.value("error", "").starts_with("сайт не отвечает: GET https://127.0.0.1:9/lead.php:"))
      << reply;
  EXPECT_EQ(m.post("/api/local/site", {{"url", "http://"}}),
            error(400, "Неверный адрес. Пример: https://tour.example/lead/lead.php"));

  // This script and the next two each fail the address test in a different way: no script at that
  // address, a script with another key, and a script that does not check keys. Each has its own
  // message, so the user knows what to correct.
  FakeLeadPhp page(key);
  page.servePage(404, "<html>Not found</html>");
  EXPECT_EQ(m.post("/api/local/site", {{"url", page.url()}}),
            error(400, "по этому адресу нет lead.php (код 404). Проверьте адрес"));
  FakeLeadPhp otherKey("kr_ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(m.post("/api/local/site", {{"url", otherKey.url()}}),
            error(400,
                  "Ключ в lead.php не совпадает с ключом в CRM — вставьте ключ из CRM в lead.php "
                  "заново"));
  FakeLeadPhp broken(key);
  broken.ignoreKeys(true);
  EXPECT_EQ(m.post("/api/local/site", {{"url", broken.url()}}),
            error(400, "lead.php не принимает ключ — проверьте, что файл загружен полностью"));
  // Accepting the right key is not enough to pass. The test takes two requests here, and the
  // second carries the real key.
  ASSERT_EQ(broken.requests().size(), 2u);
  EXPECT_EQ(broken.requests()[1].params.at("key"), key);

  // Nothing of the failed attempts was kept.
  EXPECT_EQ(m.get("/api/local/site"), first);
  // The key is stored although no address worked, so the one already pasted into lead.php stays
  // valid for the next attempt.
  EXPECT_EQ(test::readJSONFile(m.d.file(kSiteFileName)), (json{{"key", key}}));
  EXPECT_EQ(m.post("/api/local/site/sync"), error(400, "сайт не подключён"));
}

TEST(siteRoutes, ConnectPollSyncChangeAndDisconnect) {
  if (!test::inOwnNetns()) return;
  MainComputer m({});
  // The fake script is given the program's own key, as a user would paste it; with another key the
  // connection would be refused.
  std::string key = m.get("/api/local/site")["key"];
  FakeLeadPhp php(key);
  // The numbers in "n" are what the program remembers: the highest one read is kept as "last" in
  // the state file.
  php.setLeads({{{"n", 1}, {"time", "2025-06-01T12:00:00+05:00"}, {"phone", "+998 90 100 00 01"}},
                {{"n", 2}, {"time", "2025-06-01T13:00:00+05:00"}, {"phone", "+998 90 100 00 02"}}});
  auto [status, reply] = m.post("/api/local/site", {{"url", " " + php.url() + " "}});
  ASSERT_EQ(status, 200) << reply;
  EXPECT_EQ(reply["url"], php.url());
  EXPECT_EQ(reply["connected"], true);
  EXPECT_EQ(reply["key"], key);

  // No sync has been requested, so these two clients can come only from the poller that connecting
  // has set going.
  json list = test::waitForClients(m.d.dir.path, 2);
  EXPECT_EQ(list.size(), 2u);
  // Waited for separately, because the clients file may be written before the status is updated.
  json st = m.waitFor("/api/local/site", "lastAdded");
  EXPECT_EQ(st["total"], 2);
  EXPECT_EQ(st["lastAdded"], 2);
  // "checked" is in seconds while nowMs gives milliseconds, hence the division; 60 seconds are
  // allowed for a slow run.
  EXPECT_NEAR(st["checked"].get<int64_t>(), nowMs() / 1000, 60);
  EXPECT_FALSE(st.contains("error"));
  // Readable by its owner alone, as the file holds the key to the site's enquiries.
  EXPECT_EQ(test::fileMode(m.d.file(kSiteFileName)), 0600u);

  php.setLeads({{{"n", 3}, {"time", "2025-06-02T12:00:00+05:00"}, {"phone", "+998 90 100 00 03"}}});
  // The first sync takes enquiry 3. The second finds nothing new although the script has not
  // changed, because the stored number has moved on to 3.
  EXPECT_EQ(m.post("/api/local/site/sync"), (std::pair<int, json>{200, {{"added", 1}}}));
  EXPECT_EQ(m.post("/api/local/site/sync"), (std::pair<int, json>{200, {{"added", 0}}}));
  EXPECT_EQ(test::readJSONFile(m.d.file(kSiteFileName))["last"], 3);

  // Another script is read from its start; enquiries already taken are not doubled.
  FakeLeadPhp moved(key);
  moved.setLeads(
      {{{"n", 1}, {"time", "2025-06-01T12:00:00+05:00"}, {"phone", "+998 90 100 00 01"}}});
  ASSERT_EQ(m.post("/api/local/site", {{"url", moved.url()}}).first, 200);
  // Waits up to about 10 seconds for a second request, the poller's first read after the address
  // test.
  for (int i = 0; i < 200 && moved.requests().size() < 2; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(moved.requests().size(), 2u);
  // The old script had been read up to 3. Carrying that number over would skip enquiry 1 of the
  // new script.
  EXPECT_EQ(moved.requests()[1].params.at("since"), "0");  // [0] was the address test
  // Two enquiries from the first read and one from the sync. The moved script's enquiry has the
  // same time and phone as one of them and adds no fourth card.
  EXPECT_EQ(test::clientsIn(m.d.dir.path).size(), 3u);

  // An empty address means disconnect. The key stays the same, so the script on the site need not
  // be edited to connect again.
  auto [off, offReply] = m.post("/api/local/site", {{"url", ""}});
  EXPECT_EQ(off, 200);
  EXPECT_EQ(offReply, (json{{"url", ""}, {"key", key}, {"connected", false}}));
  EXPECT_EQ(m.post("/api/local/site/sync"), error(400, "сайт не подключён"));
}

TEST(metaRoutes, NoPageFoundExplainsWhy) {
  if (!test::inOwnNetns()) return;
  // The fake comes first because its address reaches the program through the environment, which is
  // fixed when the process starts.
  FakeGraphApi graph;
  MainComputer m({graph.env()});
  // A secret of one space counts as not filled in.
  EXPECT_EQ(
      m.post("/api/local/meta/connect", {{"appId", "1"}, {"appSecret", " "}, {"userToken", "t"}}),
      error(400, "Заполните все три поля"));
  // An answer that is not JSON has no message to quote, so the code is shown. In the next case
  // Meta does send a message, and it is passed on word for word.
  graph.replyRaw("/oauth/access_token", 502, "<html>Bad Gateway</html>");
  EXPECT_EQ(m.post("/api/local/meta/connect", connectForm()),
            error(400, "Meta не приняла данные: неверный ответ Meta (код 502)"));
  graph.fail("/oauth/access_token", "Error validating application. Invalid application ID.", 101);
  EXPECT_EQ(
      m.post("/api/local/meta/connect", connectForm()),
      error(400, "Meta не приняла данные: Error validating application. Invalid application ID."));

  graph.reply("/oauth/access_token", {{"access_token", "long1"}, {"token_type", "bearer"}});
  graph.reply("/me/accounts", {{"data", json::array()}});
  // The business lists two pages, but neither has an access token, so they can be counted in the
  // explanation and not offered for choice.
  graph.reply("/me/businesses", {{"data", {{{"id", "b1"}, {"name", "Бизнес"}}}}});
  graph.reply("/b1/owned_pages",
              {{"data", {{{"id", "p8"}, {"name", "A"}}, {{"id", "p9"}, {"name", "B"}}}}});
  // Failing to read the client pages must not end the search; the two owned pages are still
  // counted.
  graph.fail("/b1/client_pages", "Unsupported request", 100);
  graph.reply("/me", {{"name", "Анна Ахмедова"}, {"id", "u1"}});
  // A declined permission counts as missing, just like one that is not listed at all. That gives
  // leads_retrieval from the list, plus pages_read_engagement and pages_manage_metadata, which are
  // absent from it.
  graph.reply("/me/permissions",
              {{"data",
                {{{"permission", "pages_show_list"}, {"status", "granted"}},
                 {{"permission", "leads_retrieval"}, {"status", "declined"}},
                 {{"permission", "pages_manage_ads"}, {"status", "granted"}},
                 {{"permission", "business_management"}, {"status", "granted"}}}}});
  EXPECT_EQ(m.post("/api/local/meta/connect", connectForm()),
            error(400,
                  "Страница Facebook не найдена. Маркер выдан аккаунту Facebook «Анна Ахмедова». "
                  "Не выданы разрешения: leads_retrieval, pages_read_engagement, "
                  "pages_manage_metadata. В Graph API Explorer добавьте их в «Разрешения» и "
                  "нажмите «Generate Access Token» ещё раз. В бизнес-аккаунте есть страниц: 2, "
                  "но у этого аккаунта нет к ним полного доступа — в Meta Business Suite → "
                  "Настройки → Страницы выдайте себе «Полный контроль». " +
                      kAdvice));
  // Earlier attempts also asked for a token, so the last request is taken. It shows the app id and
  // the user token without their spaces.
  auto exchange = graph.requests("/oauth/access_token").back().params;
  EXPECT_EQ(exchange, (std::map<std::string, std::string>{{"grant_type", "fb_exchange_token"},
                                                          {"client_id", "123"},
                                                          {"client_secret", "s3cret"},
                                                          {"fb_exchange_token", "short1"}}));
  // Pages are read with the token received in the exchange, long1, not with the short1 that the
  // user entered.
  EXPECT_EQ(graph.requests("/me/accounts").back().params.at("access_token"), "long1");

  // The token exchange still works, but every lookup after it fails.
  for (const char* path : {"/me/accounts", "/me/businesses", "/me", "/me/permissions"}) {
    graph.fail(path, "Invalid OAuth 2.0 Access Token", 2500);
  }
  // With nothing known about the account, its name and the page count are left out and all six
  // permissions are listed as missing. Meta's own error is added at the end, as it may be the real
  // cause.
  EXPECT_EQ(m.post("/api/local/meta/connect", connectForm()),
            error(400,
                  "Страница Facebook не найдена. Не выданы разрешения: pages_show_list, "
                  "leads_retrieval, pages_manage_ads, pages_read_engagement, "
                  "pages_manage_metadata, business_management. В Graph API Explorer добавьте "
                  "их в «Разрешения» и нажмите «Generate Access Token» ещё раз. " +
                      kAdvice + " Ответ Meta: Invalid OAuth 2.0 Access Token"));
  // A failed connection leaves no state file, so the status stays the same as before the first
  // attempt.
  EXPECT_FALSE(test::exists(m.d.file(kMetaFileName)));
  EXPECT_EQ(m.get("/api/local/meta"), (json{{"connected", false}, {"page", ""}}));
}

TEST(metaRoutes, ChoosePageSyncFormsAndSwitchOff) {
  if (!test::inOwnNetns()) return;
  FakeGraphApi graph;
  MainComputer m({graph.env()});
  graph.reply("/oauth/access_token", {{"access_token", "long1"}});
  // p3 has no access token and must not be offered. p1 appears again among the business pages with
  // another token, t1b; the one found here, t1, is the one stored later.
  graph.reply("/me/accounts", {{"data",
                                {{{"id", "p2"}, {"name", "Яхты"}, {"access_token", "t2"}},
                                 {{"id", "p1"}, {"name", "Агентство"}, {"access_token", "t1"}},
                                 {{"id", "p3"}, {"name", "Чужая"}}}}});
  graph.reply("/me/businesses", {{"data", {{{"id", "b1"}}}}});
  graph.reply("/b1/owned_pages", {{"data",
                                   {{{"id", "p1"}, {"name", "Агентство"}, {"access_token", "t1b"}},
                                    {{"id", "p4"}, {"name", "Бюро"}, {"access_token", "t4"}}}}});
  graph.reply("/b1/client_pages", {{"data", json::array()}});
  graph.reply("/p1/leadgen_forms", {{"data", json::array()}});

  auto [status, pages] = m.post("/api/local/meta/connect", connectForm());
  ASSERT_EQ(status, 200) << pages;
  // The choice is sorted by name, with p1 listed once. Tokens are not part of the reply.
  EXPECT_EQ(pages, (json{{"connected", false},
                         {"page", ""},
                         {"pages",
                          {{{"id", "p1"}, {"name", "Агентство"}},
                           {{"id", "p4"}, {"name", "Бюро"}},
                           {{"id", "p2"}, {"name", "Яхты"}}}}}));
  // Found pages are not written to disk until one is chosen.
  EXPECT_FALSE(test::exists(m.d.file(kMetaFileName)));
  EXPECT_EQ(m.post("/api/local/meta/page", {{"pageId", "p3"}}),
            error(400, "Страница не найдена — подключите заново"));

  // The key is written with a capital P here and is still accepted as pageId.
  auto [chosen, page] = m.post("/api/local/meta/page", {{"PageId", "p1"}});
  ASSERT_EQ(chosen, 200) << page;
  EXPECT_EQ(page["connected"], true);
  EXPECT_EQ(page["page"], "Агентство");
  EXPECT_FALSE(page.contains("pages"));
  // Only the page and its token are stored; the app secret and the user token are not kept.
  EXPECT_EQ(test::readJSONFile(m.d.file(kMetaFileName)),
            (json{{"pageId", "p1"}, {"pageName", "Агентство"}, {"pageToken", "t1"}}));
  EXPECT_EQ(test::fileMode(m.d.file(kMetaFileName)), 0600u);
  // The poller's first sync finds no forms: shown as an error, yet the sync succeeds.
  json st = m.waitFor("/api/local/meta", "checked");
  EXPECT_EQ(st["error"], kNoForms);
  EXPECT_EQ(st["forms"], json::array());
  EXPECT_EQ(m.post("/api/local/meta/sync"), (std::pair<int, json>{200, {{"added", 0}}}));

  // One form works and the other fails, to show that a broken form does not hold back the leads of
  // the rest.
  graph.reply("/p1/leadgen_forms", {{"data",
                                     {{{"id", "f1"}, {"name", "Первая"}, {"status", "ACTIVE"}},
                                      {{"id", "f2"}, {"name", "Вторая"}, {"status", "PAUSED"}}}}});
  json fields = json::array({{{"name", "phone_number"}, {"values", {"+998 90 200 00 01"}}}});
  // Ten minutes old, well inside the 30 days that a first read goes back.
  graph.setLeads("f1", {test::metaLeadAt("L1", nowMs() / 1000 - 600, fields)});
  graph.fail("/f2/leads", "Session has expired", 190);
  // The sync counts as successful despite the broken form; that failure is visible only in the
  // status.
  EXPECT_EQ(m.post("/api/local/meta/sync"), (std::pair<int, json>{200, {{"added", 1}}}));
  st = m.get("/api/local/meta");
  EXPECT_EQ(st["error"], "Форма «Вторая»: " + kTokenMessage);
  // A form that was read reports its number of new leads, and a failed one has an error in its
  // place.
  EXPECT_EQ(st["forms"],
            (json{{{"name", "Первая"}, {"status", "ACTIVE"}, {"new", 1}},
                  {{"name", "Вторая"}, {"status", "PAUSED"}, {"error", kTokenMessage}}}));
  EXPECT_EQ(st["lastAdded"], 1);

  // Once every form reads again the form's message is gone; lastAdded stays.
  graph.setLeads("f2", {});
  // The first form still offers the lead taken before, so 0 also shows that it is not added twice.
  EXPECT_EQ(m.post("/api/local/meta/sync"), (std::pair<int, json>{200, {{"added", 0}}}));
  st = m.get("/api/local/meta");
  EXPECT_FALSE(st.contains("error")) << st;
  EXPECT_EQ(st["lastAdded"], 1);

  // Without the list of forms nothing can be read, so this time the sync itself fails with 400,
  // unlike the failure of a single form.
  graph.fail("/p1/leadgen_forms", "Error validating access token", 190);
  EXPECT_EQ(m.post("/api/local/meta/sync"), error(400, kTokenMessage));
  EXPECT_EQ(m.get("/api/local/meta")["error"], kTokenMessage);

  // Posted directly because the answer is a 204 with no body, while the post helper would try to
  // read one as JSON.
  auto off = m.d.post("/api/local/meta/off", nullptr);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->status, 204);
  EXPECT_EQ(off->body, "");
  // Switching off deletes the file, and the page token with it.
  EXPECT_FALSE(test::exists(m.d.file(kMetaFileName)));
  EXPECT_EQ(m.get("/api/local/meta"), (json{{"connected", false}, {"page", ""}}));
  EXPECT_EQ(m.post("/api/local/meta/sync"), error(400, "Instagram не подключён"));

  // Connected again, every form starts over from 30 days back; known leads are not doubled.
  graph.reply("/p1/leadgen_forms",
              {{"data", {{{"id", "f1"}, {"name", "Первая"}, {"status", "ACTIVE"}}}}});
  ASSERT_EQ(m.post("/api/local/meta/connect", connectForm()).first, 200);
  // Remembers how many reads there were, so that reqs[before] is the first one made after
  // connecting again.
  size_t before = graph.requests("/f1/leads").size();
  ASSERT_EQ(m.post("/api/local/meta/page", {{"pageId", "p1"}}).first, 200);
  EXPECT_EQ(m.post("/api/local/meta/sync"), (std::pair<int, json>{200, {{"added", 0}}}));
  auto reqs = graph.requests("/f1/leads");
  ASSERT_GT(reqs.size(), before);
  // The filter is JSON text inside a query parameter. Its value is a time in seconds, expected at
  // now minus 30 * 86400 = 2592000, give or take two minutes.
  json filter = json::parse(reqs[before].params.at("filtering"));
  EXPECT_NEAR(filter[0]["value"].get<int64_t>(), nowMs() / 1000 - 30 * 86400, 120);
  // The lead was offered again after the state file had been deleted, so the file cannot be what
  // prevented a second card.
  EXPECT_EQ(test::clientsIn(m.d.dir.path).size(), 1u);
}

TEST(leadPollers, StartWithTheMainComputer) {
  if (!test::inOwnNetns()) return;
  FakeGraphApi graph;
  graph.reply("/p1/leadgen_forms", {{"data", json::array()}});
  // Fixed here because the state file is written before the program runs, and both the file and
  // the fake script need the same key.
  const std::string key = "kr_00112233445566778899aabbccddeeff";
  FakeLeadPhp php(key);
  // Not started yet: both state files must be in place first, so that the pollers find their
  // connections at startup.
  MainComputer m({graph.env()}, false);
  // No page name is stored, and polling must work without it.
  test::writeText(m.d.file(kMetaFileName), R"({"pageId": "p1", "pageToken": "t1"})");
  test::writeText(m.d.file(kSiteFileName), json({{"url", php.url()}, {"key", key}}).dump());
  m.d.start();
  // No route was asked to connect or sync, so the "checked" time can come only from the poller
  // started with the program.
  EXPECT_EQ(m.waitFor("/api/local/meta", "checked")["error"], kNoForms);
  EXPECT_EQ(m.waitFor("/api/local/site", "total")["total"], 0);
  // One request to each service: the pollers read once at the start, and asking for the status
  // does not cause another read.
  EXPECT_EQ(graph.requests("/p1/leadgen_forms").size(), 1u);
  EXPECT_EQ(php.requests().size(), 1u);
}

}  // namespace
}  // namespace kr
