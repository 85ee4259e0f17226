// The office edition as the office's main computer, through the real executables. Each test
// runs in a network namespace of its own, where the fixed ports 47816 and 47817 are free.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"
#include "tests/desktop_run.h"
#include "tests/fakes/http_service.h"
#include "tests/netns.h"

namespace kr {
namespace {

using test::body;
using test::DesktopRun;
using json = nlohmann::json;

// An address of this computer that is not loopback: calls to it count as coming from the
// office network.
const char* kLanIP = "10.9.0.2";

// True when something accepts TCP connections on ip:port.
bool listening(const std::string& ip, int port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// True when UDP port 47817 can be bound, that is no discovery socket holds it.
bool discoveryPortFree() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(47817);
  bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

void expectError(const httplib::Result& r, int status, const std::string& message) {
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, status) << r->body;
  EXPECT_EQ(body(r), json({{"error", message}})) << r->body;
}

TEST(mainComputer, OfficeEditionBecomesAndStopsBeingTheMainComputer) {
  if (!test::inOwnNetns()) return;
  ASSERT_TRUE(test::shell(std::string("ip addr add ") + kLanIP + "/32 dev lo"));
  test::FakeHttpService reg;
  reg.reply(200, R"({"ok":true,"url":"https://agency.crm.example"})");
  DesktopRun d("kalmorin-crm-office", {"KR_SAAS_BASE=" + reg.base()});
  d.start();
  EXPECT_FALSE(listening("127.0.0.1", 47816));

  auto r = d.post("/api/local/setup", {{"mode", "server"}, {"server", "ignored:1"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(body(r), json({{"mode", "server"}, {"server", ""}}));
  EXPECT_EQ(d.settings(), "{\n  \"mode\": \"server\",\n  \"server\": \"\"\n}");

  // The CRM server answers the office network on port 47816.
  httplib::Client lan(kLanIP, 47816);
  auto status = lan.Get("/api/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(body(status)["app"], "laventa");
  EXPECT_EQ(body(status)["needAdmin"], true);
  EXPECT_EQ(body(lan.Get("/api/local/info")), json({{"mode", "web"}, {"version", "9.3"}}));
  EXPECT_FALSE(discoveryPortFree());

  json info = body(d.get("/api/local/info"));
  EXPECT_EQ(info["mode"], "server");
  EXPECT_EQ(info["firewall"], true);
  EXPECT_EQ(info["autostart"], true);
  EXPECT_EQ(info["ips"], json::array());  // the address is on the loopback interface
  EXPECT_NE(
      test::readAll(d.home.file(".config/autostart/kalmorin-crm.desktop")).find("--background"),
      std::string::npos);

  // The first head is created from this computer's window only, once: not from the office
  // network, and not by a page open in a browser here, which reaches 47816 from loopback.
  json head = {{"name", "Руководитель"}, {"password", "1234"}};
  expectError(lan.Post("/api/setup-admin", head.dump(), "application/json"), 403,
              "Создать руководителя можно только на главном компьютере");
  httplib::Client here("127.0.0.1", 47816);
  auto crossSite = here.Post("/api/setup-admin", {{"Origin", "https://evil.example"}}, head.dump(),
                             "text/plain");
  ASSERT_TRUE(crossSite);
  EXPECT_EQ(crossSite->status, 403);
  expectError(here.Post("/api/setup-admin", head.dump(), "application/json"), 403,
              "Создать руководителя можно только на главном компьютере");
  // Wrong sign-ins of a foreign page are refused before they count against this computer.
  for (int i = 0; i < 10; i++) {
    auto wrong = here.Post("/api/login", {{"Origin", "https://evil.example"}},
                           R"({"name":"Руководитель","password":"0000"})", "text/plain");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
  }
  r = d.post("/api/setup-admin", head);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  std::string token = body(r)["token"];
  expectError(d.post("/api/setup-admin", head), 403, "Руководитель уже создан");

  // Signing in from the window and from another browser on the office network.
  r = d.post("/api/login", head);
  ASSERT_EQ(r->status, 200);
  auto users = body(d.get("/api/users", {{"X-Token", body(r)["token"].get<std::string>()}}));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["seenIP"], "этот компьютер");
  auto lanLogin = lan.Post("/api/login", head.dump(), "application/json");
  ASSERT_TRUE(lanLogin);
  ASSERT_EQ(lanLogin->status, 200);
  std::string lanToken = body(lanLogin)["token"];
  users = body(lan.Get("/api/users", {{"X-Token", lanToken}}));
  EXPECT_EQ(users[0]["seenIP"], kLanIP);

  // The main computer's own local routes pass the guard; sign-up is for agents only.
  auto site = d.get("/api/local/site");
  ASSERT_TRUE(site);
  EXPECT_EQ(site->status, 200) << site->body;
  expectError(d.post("/api/local/register", json::object()), 400,
              "Этот компьютер работает как главный — регистрация доступна в версии для агентств");
  EXPECT_EQ(body(d.get("/api/local/info"))["mode"], "server");

  // Back to not set up: the server and the discovery socket are closed.
  r = d.post("/api/local/setup", {{"mode", ""}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_FALSE(listening(kLanIP, 47816));
  EXPECT_TRUE(discoveryPortFree());
  EXPECT_FALSE(test::exists(d.home.file(".config/autostart/kalmorin-crm.desktop")));
  expectError(d.get("/api/me", {{"X-Token", token}}), 503, "setup");

  // Main computer again: the data are where they were.
  ASSERT_EQ(d.post("/api/local/setup", {{"mode", "server"}})->status, 200);
  auto me = lan.Get("/api/me", {{"X-Token", lanToken}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  // Then an agent of another server: the server stops here too.
  ASSERT_EQ(d.post("/api/local/setup", {{"mode", "agent"}, {"server", "10.9.0.77"}})->status, 200);
  EXPECT_FALSE(listening(kLanIP, 47816));
  EXPECT_TRUE(discoveryPortFree());
}

TEST(mainComputer, AgentComputerWorksThroughTheMainComputer) {
  if (!test::inOwnNetns()) return;
  ASSERT_TRUE(test::shell(std::string("ip addr add ") + kLanIP + "/32 dev lo"));
  DesktopRun main("kalmorin-crm-office");
  test::writeText(main.file("Лавента - настройки.json"), R"({"mode":"server","server":""})");
  main.start();  // the stored role starts the CRM server with the program
  ASSERT_TRUE(test::waitForPort(47816, 20));
  auto r = main.post("/api/setup-admin", {{"name", "Руководитель"}, {"password", "1234"}});
  ASSERT_EQ(r->status, 200) << r->body;

  DesktopRun agent("kalmorin-crm");
  agent.start();
  EXPECT_EQ(body(agent.post("/api/local/test", {{"server", kLanIP}})),
            json({{"ok", true}, {"server", std::string(kLanIP) + ":47816"}}));
  ASSERT_EQ(agent.post("/api/local/setup", {{"mode", "agent"}, {"server", kLanIP}})->status, 200);
  r = agent.post("/api/login", {{"name", "Руководитель"}, {"password", "1234"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  std::string token = body(r)["token"];
  r = agent.post("/api/clients", {{"name", "Клиент с другого компьютера"}}, {{"X-Token", token}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  auto list = body(main.get("/api/clients", {{"X-Token", token}}));
  ASSERT_EQ(list["clients"].size(), 1u);
  EXPECT_EQ(list["clients"][0]["name"], "Клиент с другого компьютера");
  // The agent's calls come over the office network, not from the main computer's window.
  auto users = body(agent.get("/api/users", {{"X-Token", token}}));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["seenIP"], kLanIP);
}

}  // namespace
}  // namespace kr
