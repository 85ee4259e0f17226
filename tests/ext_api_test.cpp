// The external API and the cloud-side business kind and feedback routes.
#include <thread>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"
#include "tests/lead_files.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// Sixteen bytes is a length the server accepts. ShortKeySwitchesApiOff cuts one character off and
// gets 403 even though the caller sends exactly the configured value.
const std::string kKey = "0123456789abcdef";  // 16 bytes

// KR_EXT_KEY is set but empty here, so the calls can pass only because the server takes the key
// from KR_LEAD_KEY instead.
TEST(extApi, KeyRulesSsoAndStats) {
  CloudServer s({"KR_EXT_KEY=", "KR_LEAD_KEY=" + kKey});
  s.start();
  httplib::Headers key = {{"X-KR-Key", kKey}};
  // No head has been created yet. The 404 shows that the key was accepted and the call failed
  // later, since a bad key gives 403 or "Нет доступа".
  auto noHead = s.call("POST", "/api/ext/sso", "", nullptr, key);
  EXPECT_EQ(noHead->status, 404);
  EXPECT_EQ(body(noHead)["error"], "В CRM нет руководителя");
  // One extra character after the right key must fail, which rules out a comparison that looks
  // only at the start.
  EXPECT_EQ(body(s.call("POST", "/api/ext/sso", "", nullptr, {{"X-KR-Key", kKey + "x"}}))["error"],
            "Нет доступа");
  EXPECT_EQ(s.call("GET", "/api/ext/stats")->status, 403);

  std::string head = s.headToken("Анна", "1234");
  s.call("POST", "/api/clients", head, {{"name", "A"}, {"status", "bought"}});
  s.call("POST", "/api/clients", head, {{"name", "B"}});
  json sso = body(s.call("POST", "/api/ext/sso", "", nullptr, key));
  EXPECT_EQ(sso["user"], "Анна");
  // The token from the sign-on call works as an ordinary session token and acts as the head, Анна.
  EXPECT_EQ(body(s.call("GET", "/api/me", sso["token"]))["name"], "Анна");
  json stats = body(s.call("GET", "/api/ext/stats", "", nullptr, key));
  EXPECT_EQ(stats["clients"], 2);
  EXPECT_EQ(stats["bought"], 1);
  // The braces build a JSON array with one element, so this expects a list of names and not a
  // plain string.
  EXPECT_EQ(stats["staff"], json{"Анна"});
  EXPECT_GT(stats["lastActivity"], 0);
  EXPECT_EQ(stats["version"], "9.3");
  // The sign-on must leave a trace at the top of the user log, under the support name and not
  // under the head whose session it opened.
  json log = body(s.call("GET", "/api/log?kind=user", head))["items"];
  EXPECT_EQ(log[0]["u"], "Поддержка Kalmorin");
  EXPECT_EQ(log[0]["d"], "Вход главного администратора Kalmorin");
}

TEST(extApi, ShortKeySwitchesApiOff) {
  std::string shortKey = kKey.substr(1);
  CloudServer s({"KR_EXT_KEY=" + shortKey});
  s.headToken();
  EXPECT_EQ(s.call("POST", "/api/ext/sso", "", nullptr, {{"X-KR-Key", shortKey}})->status, 403);
}

TEST(extApi, RequestsPassedOnByTunnelOrProxyAreRefused) {
  CloudServer s({"KR_EXT_KEY=" + kKey});
  // With a head present, sign-on has no reason to answer 404, so a 403 in the loop comes from the
  // added header alone.
  s.headToken();
  json lead = {{"id", "fwd"}, {"phone", "+998 90 123 45 67"}};
  for (const char* header : {"Cf-Connecting-Ip", "X-Forwarded-For", "X-Real-IP", "x-real-ip"}) {
    httplib::Headers h = {{"X-KR-Key", kKey}, {header, "203.0.113.9"}};
    auto sso = s.call("POST", "/api/ext/sso", "", nullptr, h);
    EXPECT_EQ(sso->status, 403) << header;
    EXPECT_EQ(body(sso), (json{{"error", "Нет доступа"}})) << header;
    EXPECT_EQ(s.call("GET", "/api/ext/stats", "", nullptr, h)->status, 403) << header;
    EXPECT_EQ(s.call("POST", "/api/ext/notify", "", {{"text", "x"}}, h)->status, 403) << header;
    EXPECT_EQ(s.call("POST", "/api/ext/lead", "", lead, h)->status, 403) << header;
  }
  // A refused lead must leave nothing on disk. The same lead is posted again below without the
  // header and is then accepted.
  EXPECT_EQ(test::clientsIn(s.dir.path), json::array());
  // The same calls straight from this computer still pass.
  EXPECT_EQ(s.call("POST", "/api/ext/sso", "", nullptr, {{"X-KR-Key", kKey}})->status, 200);
  EXPECT_EQ(s.call("POST", "/api/ext/lead", "", lead, {{"X-KR-Key", kKey}})->status, 200);
}

// Until a kind is stored the server answers "tour" with ask=true, and a successful PUT turns ask
// off. The value is matched by exact case, so "Tour" is rejected and changes nothing.
TEST(cloudRoutes, BusinessKind) {
  CloudServer s({"KR_TENANT=agency1"});
  std::string head = s.headToken();
  EXPECT_EQ(body(s.call("GET", "/api/biz", head)), (json{{"biz", "tour"}, {"ask", true}}));
  EXPECT_EQ(body(s.call("PUT", "/api/biz", head, {{"biz", "Tour"}}))["error"],
            "Выберите: турагентство или визовый центр");
  EXPECT_EQ(body(s.call("PUT", "/api/biz", head, {{"biz", "visa"}})), (json{{"biz", "visa"}}));
  EXPECT_EQ(body(s.call("GET", "/api/biz", head)), (json{{"biz", "visa"}, {"ask", false}}));
  EXPECT_EQ(body(s.call("GET", "/api/log", head))["items"][0]["d"], "Визовый центр");
}

TEST(cloudRoutes, FeedbackGoesToProviderService) {
  httplib::Server fake;
  json got;
  httplib::Headers gotHeaders;
  fake.Post("/fb", [&](const httplib::Request& req, httplib::Response& res) {
    got = json::parse(req.body, nullptr, false);
    gotHeaders = req.headers;
    res.status = 201;
    res.set_content(R"({"thanks":true})", "application/json");
  });
  // The port has to be known before CloudServer is built, because the feedback address reaches the
  // server through its environment.
  int port = fake.bind_to_any_port("127.0.0.1");
  std::thread t([&] { fake.listen_after_bind(); });
  CloudServer s({"KR_SAAS_FEEDBACK=http://127.0.0.1:" + std::to_string(port) + "/fb",
                 "KR_TENANT=agency1", "KR_EXT_KEY=" + kKey});
  std::string head = s.headToken("Анна", "1234");
  EXPECT_EQ(body(s.call("GET", "/api/feedback", head)), (json{{"on", true}}));
  EXPECT_EQ(s.call("POST", "/api/feedback", "", {{"kind", "review"}})->status, 401);
  auto r = s.call("POST", "/api/feedback", head,
                  {{"kind", "review"}, {"text", "Спасибо"}, {"rating", 5}});
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, R"({"thanks":true})");
  // The caller never sent "user": the server adds it from the session. Reading `got` without a
  // lock works because the handler filled it before the reply to this call came back.
  EXPECT_EQ(got, (json{{"user", "Анна"}, {"kind", "review"}, {"text", "Спасибо"}, {"rating", 5}}));
  // Gives a readable placeholder for a missing header, so a failed check shows the cause instead
  // of dereferencing end().
  auto sent = [&](const char* name) {
    auto it = gotHeaders.find(name);
    return it == gotHeaders.end() ? std::string("(not sent)") : it->second;
  };
  EXPECT_EQ(sent("X-Tenant"), "agency1");
  EXPECT_EQ(sent("X-KR-Key"), kKey);
  // Stopping the fake ends listen_after_bind, which lets join return. The next post then finds
  // nobody on that port and must become a 502 with a message for the user.
  fake.stop();
  t.join();
  auto down = s.call("POST", "/api/feedback", head, {{"kind", "idea"}, {"text", "x"}});
  EXPECT_EQ(down->status, 502);
  EXPECT_EQ(body(down)["error"], "Не удалось отправить. Попробуйте позже");
}

// Without KR_SAAS_FEEDBACK the status route still answers, with on=false, while posting gives 404
// even to a signed-in head.
TEST(cloudRoutes, FeedbackOffWithoutService) {
  CloudServer s;
  std::string head = s.headToken();
  EXPECT_EQ(body(s.call("GET", "/api/feedback", head)), (json{{"on", false}}));
  auto r = s.call("POST", "/api/feedback", head, {{"kind", "idea"}});
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(body(r)["error"], "Недоступно");
}

}  // namespace
}  // namespace kr
