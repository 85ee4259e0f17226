// The local launcher's API through the real executables: before set-up, set-up as an agent
// computer with the forwarding of CRM calls, the address test, the cloud sign-up, the Host and
// Origin checks, the system handlers, autostart, the app window and quitting, the watchdog.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"
#include "tests/desktop_run.h"
#include "tests/fakes/http_service.h"

namespace kr {
namespace {

using test::body;
using test::DesktopRun;
using test::FakeHttpService;
using json = nlohmann::json;
namespace fs = std::filesystem;

// Joined to a run's folder with d.file(): a test writes this file before start() to preset a role,
// or checks that it is absent to show that a refused call stored nothing.
const char* kSettings = "Лавента - настройки.json";

// Waits up to `seconds` until the file exists and is not empty; its text.
std::string waitForFile(const std::string& path, double seconds) {
  // A steady clock keeps the limit right even if the system time is changed during the wait. With
  // 10 seconds and a 50 ms pause there are at most about 200 looks.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // An empty text means keep waiting. The shell creates the log when it opens the redirection,
    // before the first argument is written, so mere existence would be too early a sign.
    std::string text = test::readAll(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Running out of time gives an empty text, so a caller comparing it with what it expects fails
  // there instead of hanging.
  return "";
}

// A program on PATH written by the test: it appends its arguments, one per line, to `log`, and
// with `stay` keeps running like a browser window does.
void fakeProgram(const std::string& path, const std::string& log, bool stay) {
  // The redirection belongs to the whole loop, so the log is opened once and appended to. "$@"
  // keeps an argument with spaces on one line. The log path stands in single quotes and so must
  // not contain one.
  std::string script = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + log + "'\n";
  // sleep is named by its full path because the tests set PATH to the temporary folder alone,
  // where a bare "sleep" would not be found.
  if (stay) script += "while :; do /bin/sleep 1; done\n";
  test::writeText(path, script);
  // The execute bit is needed, since the launcher starts this script as a program found on PATH.
  fs::permissions(path, fs::perms::owner_all);
}

// Processes whose command line contains `text`.
int processesWith(const std::string& text) {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    // Only the entries of /proc named entirely by digits are processes; the rest are system files
    // and folders.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmd = test::readAll(e.path().string() + "/cmdline");
    for (char& c : cmd) {
      // The kernel separates arguments with NUL bytes. Turning them into spaces lets a searched
      // text span more than one argument.
      if (c == '\0') c = ' ';
    }
    // A substring match: a path ending in "window" would also count a process using
    // "window-chrome" in the same folder.
    if (cmd.find(text) != std::string::npos) n++;
  }
  return n;
}

// The whole body is compared, so an extra field beside "error" fails too. ASSERT_TRUE leaves only
// this helper when there was no response; the calling test goes on.
void expectError(const httplib::Result& r, int status, const std::string& message) {
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, status) << r->body;
  EXPECT_EQ(body(r), json({{"error", message}})) << r->body;
}

TEST(localApi, BeforeSetUp) {
  DesktopRun d("kalmorin-crm");
  // Two records, which the "legacy" count in the info reply must show as 2.
  test::writeText(d.file("Лавента - данные.json"),
                  R"([{"id":"a","name":"A"},{"id":"b","name":"B"}])");
  d.start();

  auto page = d.get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
  EXPECT_NE(page->body.find("<html"), std::string::npos);

  // A bare "/app" or "/img" is answered like an unknown path, with no folder listing, while a file
  // below /img is served.
  for (const char* path : {"/favicon.ico", "/app", "/img"}) {
    auto r = d.get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body, "404 page not found\n") << path;
  }
  auto img = d.get("/img/i18n.js");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->status, 200);
  EXPECT_NE(img->body.find("I18N"), std::string::npos);

  // CRM calls before set-up: the page shows the set-up screen on "setup".
  expectError(d.get("/api/clients"), 503, "setup");
  expectError(d.post("/api/login", {{"name", "a"}, {"password", "b"}}), 503, "setup");
  // An unknown name under /api/local gets the same "setup" reply as a CRM call, not a 404.
  expectError(d.get("/api/local/nothing"), 503, "setup");

  json info = body(d.get("/api/local/info"));
  EXPECT_EQ(info["mode"], "");
  EXPECT_EQ(info["server"], "");
  EXPECT_EQ(info["port"], "47816");
  EXPECT_EQ(info["version"], "9.3");
  EXPECT_EQ(info["edition"], "client");
  EXPECT_EQ(info["windows"], true);
  EXPECT_EQ(info["autostart"], false);
  EXPECT_EQ(info["folder"], d.dir.path);
  EXPECT_EQ(info["legacy"], 2);
  EXPECT_TRUE(info["ips"].is_array());
  char host[256] = {};
  // The buffer is zeroed and its last byte is withheld from the call, so the name stays terminated
  // even if it is cut.
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(info["hostname"], host);
  // The key is absent here rather than false; it appears with the main computer's role.
  EXPECT_FALSE(info.contains("firewall"));

  json offline = body(d.get("/api/local/offline?ack=1"));
  EXPECT_EQ(offline["queue"], 0);
  EXPECT_EQ(offline["offline"], false);

  // The main computer's own routes.
  for (const char* path : {"/api/local/site", "/api/local/meta"}) {
    expectError(d.get(path), 400, "Доступно только на главном компьютере");
  }
  expectError(d.post("/api/local/meta/off", json::object()), 400,
              "Доступно только на главном компьютере");

  // Set-up: the client edition cannot be the main computer; bad bodies change nothing.
  expectError(d.post("/api/local/setup", {{"mode", "server"}}), 400,
              "В этой версии программа подключается к вашей CRM в облаке");
  // postRaw sends the text as it is, which allows a body that is not JSON. A wrong type and an
  // unknown mode get the same "bad" below.
  expectError(d.postRaw("/api/local/setup", "{"), 400, "bad");
  expectError(d.post("/api/local/setup", {{"mode", "boss"}}), 400, "bad");
  expectError(d.post("/api/local/setup", {{"mode", 5}}), 400, "bad");
  expectError(d.post("/api/local/setup", {{"mode", "agent"}, {"server", " \t "}}), 400,
              "Укажите адрес сервера");
  // One check after all the refusals: had any of them stored a role, the file would exist and the
  // CRM call below would no longer answer "setup".
  EXPECT_FALSE(test::exists(d.file(kSettings)));
  expectError(d.get("/api/clients"), 503, "setup");
}

TEST(localApi, AgentForwardsCrmCallsToItsServer) {
  FakeHttpService crm;
  // Status 201 and an extra header are values the launcher would not produce by itself, so seeing
  // them in the page's reply proves they were passed through.
  crm.reply(201, R"({"saved":true})", "application/json; charset=utf-8", {{"X-Extra", "1"}});
  DesktopRun d("kalmorin-crm");
  // A former main computer's settings: the agent set-up forgets the bot and the tunnel.
  test::writeText(d.file(kSettings),
                  R"({"mode":"agent","server":"old:47816","tgToken":"1:x","tunnel":true,)"
                  R"("cfToken":"cf","cfDomain":"crm.example"})");
  d.start();

  std::string server = "127.0.0.1:" + std::to_string(crm.port);
  auto r =
      d.post("/api/local/setup", {{"Mode", "agent"}, {"server", " http://" + server + "/x?y "}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(body(r), json({{"mode", "agent"}, {"server", server}}));
  // Comparing the exact text shows that the file was rewritten with these two keys alone, so the
  // old token, tunnel and domain are gone.
  EXPECT_EQ(d.settings(), "{\n  \"mode\": \"agent\",\n  \"server\": \"" + server + "\"\n}");
  EXPECT_EQ(body(d.get("/api/local/info"))["server"], server);

  auto fwd =
      d.client->Put("/api/groups/g1?x=1&y=%D0%B0", {{"X-Token", "tok"}, {"X-KR-Client", "web"}},
                    R"({"name":"Анна"})", "application/json");
  ASSERT_TRUE(fwd);
  EXPECT_EQ(fwd->status, 201);
  EXPECT_EQ(fwd->body, R"({"saved":true})");
  EXPECT_EQ(fwd->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(fwd->get_header_value("X-Extra"), "1");
  auto seen = crm.requests();
  // Exactly one request: neither set-up nor the info call contacted the server, and the PUT was
  // sent once.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  // The target must arrive with its percent-encoding untouched, not decoded and encoded again.
  EXPECT_EQ(seen[0].target, "/api/groups/g1?x=1&y=%D0%B0");
  EXPECT_EQ(seen[0].body, R"({"name":"Анна"})");
  EXPECT_EQ(seen[0].header("X-Token"), "tok");
  // Host names the CRM server, while the address the page itself used travels in X-Forwarded-Host.
  EXPECT_EQ(seen[0].header("Host"), server);
  EXPECT_EQ(seen[0].header("X-KR-Client"), "desktop");
  // The page sent "web". A count of one shows that the launcher replaced the header rather than
  // adding a second.
  EXPECT_EQ(seen[0].headerCount("X-KR-Client"), 1u);
  EXPECT_EQ(seen[0].header("X-Forwarded-For"), "127.0.0.1");
  EXPECT_EQ(seen[0].header("X-Forwarded-Host"), "127.0.0.1:" + std::to_string(d.port));
  EXPECT_EQ(seen[0].header("X-Forwarded-Proto"), "http");

  // A server that cannot be reached, and no offline copy: the page shows its lost-link screen.
  ASSERT_EQ(d.post("/api/local/setup", {{"mode", "agent"}, {"server", "127.0.0.1:9"}})->status,
            200);
  // 502 "offline" means a role is set but its server does not answer; 503 "setup" means there is
  // no role.
  expectError(d.get("/api/status"), 502, "offline");

  // Back to not set up.
  r = d.post("/api/local/setup", {{"mode", ""}});
  ASSERT_TRUE(r);
  EXPECT_EQ(body(r), json({{"mode", ""}, {"server", ""}}));
  expectError(d.get("/api/clients"), 503, "setup");
  // Unlike on a computer never set up, the file stays, with both values empty.
  EXPECT_EQ(d.settings(), "{\n  \"mode\": \"\",\n  \"server\": \"\"\n}");
}

TEST(localApi, ClientEditionConnectsToACloudServerAsAgent) {
  test::CloudServer cloud;
  std::string token = cloud.headToken("Руководитель", "1234");
  ASSERT_FALSE(token.empty());
  FakeHttpService other;
  // Valid JSON with status 200 but another "app" value: a server that merely answers must not pass
  // the address test.
  other.reply(200, R"({"app":"other","version":"1"})");

  DesktopRun d("kalmorin-crm");
  d.start();
  std::string server = "127.0.0.1:" + std::to_string(cloud.port);
  // The reply also returns the address in its cleaned form, without scheme and final slash.
  EXPECT_EQ(body(d.post("/api/local/test", {{"server", "http://" + server + "/"}})),
            json({{"ok", true}, {"server", server}}));
  std::string otherAddr = "127.0.0.1:" + std::to_string(other.port);
  EXPECT_EQ(body(d.post("/api/local/test", {{"server", otherAddr}})),
            json({{"ok", false}, {"server", otherAddr}}));
  // The right word in a page that is not JSON must not pass either.
  other.reply(200, "<html>laventa</html>", "text/html");
  EXPECT_EQ(body(d.post("/api/local/test", {{"server", otherAddr}}))["ok"], false);
  // An unreadable body is treated as a failed test of an empty address, not as an error reply.
  EXPECT_EQ(body(d.postRaw("/api/local/test", "not json")), json({{"ok", false}, {"server", ""}}));

  ASSERT_EQ(d.post("/api/local/setup", {{"mode", "agent"}, {"server", server}})->status, 200);
  json status = body(d.get("/api/status"));
  EXPECT_EQ(status["app"], "laventa");
  // This flag comes from the cloud server, so the status call really went through the launcher to
  // it.
  EXPECT_EQ(status["cloud"], true);
  auto login = d.post("/api/login", {{"name", "Руководитель"}, {"password", "1234"}});
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200) << login->body;
  std::string agentToken = body(login)["token"];
  auto me = d.get("/api/me", {{"X-Token", agentToken}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(body(me)["name"], "Руководитель");
}

TEST(localApi, CloudSignUpConnectsAsAgent) {
  FakeHttpService reg;
  const std::string okReply =
      R"({"ok":true,"url":"https://agency.crm.example/","host":"agency.crm.example","login":"boss"})";
  reg.reply(200, okReply);
  // The base ends in a slash, yet the request must go to "/reg" and not "//reg". The Host header
  // is set apart from the address connected to.
  DesktopRun d("kalmorin-crm", {"KR_SAAS_BASE=" + reg.base() + "/", "KR_SAAS_HOST=reg.example"});
  d.start();

  json form = {{"biz", "tour"},     {"company", "Тур"},   {"slug", "agency"}, {"director", "Иван"},
               {"city", "Ташкент"}, {"phone", "+998"},    {"telegram", "iv"}, {"email", "a@b.uz"},
               {"login", "boss"},   {"password", "1234"}, {"agree", true}};
  auto r = d.post("/api/local/register", form);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, okReply);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
  auto seen = reg.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/reg");
  EXPECT_EQ(seen[0].body, form.dump());
  EXPECT_EQ(seen[0].header("Host"), "reg.example");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(d.settings(),
            "{\n  \"mode\": \"agent\",\n  \"server\": \"https://agency.crm.example\"\n}");

  // Refusals keep the computer as it is.
  reg.reply(200, R"({"ok":false,"error":"Адрес agency уже занят"})");
  // A refusal arrives with status 200 and "ok" false; the page gets 400 with the registration
  // server's own words.
  expectError(d.post("/api/local/register", form), 400, "Адрес agency уже занят");
  reg.reply(500, "Internal error", "text/plain");
  expectError(d.post("/api/local/register", form), 400,
              "Не удалось зарегистрироваться. Попробуйте позже");
  // "ok" without an address counts as a failure, because there would be nothing to connect to.
  reg.reply(200, R"({"ok":true,"url":""})");
  expectError(d.post("/api/local/register", form), 400,
              "Не удалось зарегистрироваться. Попробуйте позже");
  EXPECT_EQ(body(d.get("/api/local/info"))["server"], "https://agency.crm.example");

  // Only the first 16384 bytes of the form are read and passed on.
  std::string big = R"({"company":")" + std::string(20000, 'x') + "\"}";
  d.postRaw("/api/local/register", big);
  seen = reg.requests();
  // The form is 12 + 20000 + 2 = 20014 bytes, so the cut falls among the x's and leaves broken
  // JSON. It is still passed on, so the form is not required to parse.
  EXPECT_EQ(seen.back().body, big.substr(0, 16384));

  DesktopRun offline("kalmorin-crm");  // its registration address is a closed loopback port
  offline.start();
  expectError(offline.post("/api/local/register", form), 502,
              "Нет связи с сервером регистрации. Проверьте интернет и попробуйте ещё раз");
  EXPECT_FALSE(test::exists(offline.file(kSettings)));
}

TEST(localApi, RefusesForeignHostsAndOrigins) {
  DesktopRun d;
  d.start();
  std::string own = "127.0.0.1:" + std::to_string(d.port);
  json agent = {{"mode", "agent"}, {"server", "203.0.113.5"}};

  struct Case {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{{"Host", "evil.example:" + std::to_string(d.port)}}, 403},  // DNS rebinding
      {{{"Host", "127.0.0.1:1"}}, 403},
      {{{"Origin", "https://evil.example"}}, 403},  // a page in the user's browser
      {{{"Origin", "null"}}, 403},
      {{{"Origin", "http://" + own}}, 200},  // the launcher's own page
      {{{"Host", "localhost:" + std::to_string(d.port)}}, 200},
  };
  for (const Case& c : cases) {
    auto r = d.get("/api/local/info", c.headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.headers.begin()->second;
    auto page = d.get("/", c.headers);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, c.status == 200 ? 200 : 403);
  }
  auto r = d.post("/api/local/setup", agent, {{"Origin", "https://evil.example"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // With no role a CRM call would get 503, so 403 shows that the Host check comes before the role
  // check.
  r = d.post("/api/setup-admin", {{"name", "Злоумышленник"}, {"password", "1234"}},
             {{"Host", "evil.example:" + std::to_string(d.port)}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  EXPECT_FALSE(test::exists(d.file(kSettings)));
  EXPECT_EQ(body(d.get("/api/local/info"))["mode"], "");
}

TEST(localApi, LinksAndFolderGoToTheSystemHandler) {
  test::TempDir bin;
  std::string log = bin.file("xdg-open.log");
  fakeProgram(bin.file("xdg-open"), log, false);
  // PATH holds only the temporary folder, so the launcher finds the fake xdg-open and nothing real
  // is opened.
  DesktopRun d("kalmorin-crm", {"PATH=" + bin.path});
  d.start();

  expectError(d.post("/api/local/telegram", {{"nick", "ab"}}), 400, "bad nick");
  expectError(d.post("/api/local/telegram", {{"nick", "my-agency"}}), 400, "bad nick");
  expectError(d.postRaw("/api/local/telegram", "{"), 400, "bad nick");
  // The nick is valid, as the accepted call below shows; the 70000 letters of text are what get
  // this body refused.
  std::string longBody = json({{"nick", "agency_uz"}, {"text", std::string(70000, 'x')}}).dump();
  expectError(d.postRaw("/api/local/telegram", longBody), 400, "bad nick");

  auto r = d.post("/api/local/telegram", {{"nick", "agency_uz"}, {"text", " Салом дунё "}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  // The handler is a separate process and may write after the 204 has arrived, hence the wait.
  // Outer spaces are trimmed, the inner one becomes "+", and the letters become percent-encoded
  // UTF-8.
  EXPECT_EQ(waitForFile(log, 10),
            "tg://resolve?domain=agency_uz&text=%D0%A1%D0%B0%D0%BB%D0%BE%D0%BC+"
            "%D0%B4%D1%83%D0%BD%D1%91\n");
  // Without this, the next wait would return at once with the old link.
  fs::remove(log);
  r = d.post("/api/local/folder", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_EQ(waitForFile(log, 10), d.dir.path + "\n");
}

TEST(localApi, AutostartEntryFollowsTheRole) {
  DesktopRun d;
  d.start();
  std::string entry = d.home.file(".config/autostart/kalmorin-crm.desktop");

  ASSERT_EQ(d.post("/api/local/autostart", {{"on", true}})->status, 204);
  std::string text = test::readAll(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The newlines on both sides pin the complete line, so no further argument can follow
  // --background.
  EXPECT_NE(text.find("\nExec=\"" + d.exe + "\" --background\n"), std::string::npos) << text;
  EXPECT_EQ(body(d.get("/api/local/info"))["autostart"], true);

  // An agent computer opens its window at sign-in.
  ASSERT_EQ(d.post("/api/local/setup", {{"mode", "agent"}, {"server", "10.0.0.5"}})->status, 200);
  ASSERT_EQ(d.post("/api/local/autostart", {{"on", true}})->status, 204);
  // The newline straight after the closing quote proves that --background is gone.
  EXPECT_NE(test::readAll(entry).find("\nExec=\"" + d.exe + "\"\n"), std::string::npos);

  ASSERT_EQ(d.post("/api/local/autostart", {{"on", false}})->status, 204);
  EXPECT_FALSE(test::exists(entry));
  EXPECT_EQ(body(d.get("/api/local/info"))["autostart"], false);
  // Without a readable body the switch counts as off.
  ASSERT_EQ(d.post("/api/local/autostart", {{"on", true}})->status, 204);
  // The entry was created again just before, so its absence afterwards is the work of this call.
  ASSERT_EQ(d.postRaw("/api/local/autostart", "on")->status, 204);
  EXPECT_FALSE(test::exists(entry));
}

TEST(localApi, WindowOpensInAnAppBrowserAndQuitClosesIt) {
  struct Case {
    const char* browser;  // null: none installed
    const char* profile;
  } cases[] = {
      {"chromium", "window"},
      {"google-chrome", "window-chrome"},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browser ? c.browser : "xdg-open");
    test::TempDir bin;
    std::string log = bin.file("window.log");
    // A fake browser keeps running, so that quitting has something to close; the fake xdg-open
    // exits at once, as a link handler does.
    fakeProgram(bin.file(c.browser ? c.browser : "xdg-open"), log, c.browser != nullptr);
    DesktopRun d("kalmorin-crm", {"PATH=" + bin.path, "DISPLAY=:99"});
    d.start({});
    std::string url = "http://127.0.0.1:" + std::to_string(d.port) + "/";
    if (!c.browser) {
      EXPECT_EQ(waitForFile(log, 10), url + "\n");
      // With no browser process of its own to follow, this case ends once the address has been
      // handed over.
      continue;
    }
    std::string profile = d.home.path + "/.cache/Laventa/" + c.profile;
    EXPECT_EQ(waitForFile(log, 10), "--app=" + url +
                                        "\n--start-maximized\n--user-data-dir=" + profile +
                                        "\n--no-first-run\n--no-default-browser-check\n"
                                        "--autoplay-policy=no-user-gesture-required\n");
    // Only the script's shell carries the profile path; its sleep child has a command line of its
    // own. This count of one also gives the zero after quitting its meaning.
    EXPECT_EQ(processesWith("--user-data-dir=" + profile), 1);

    auto r = d.post("/api/local/quit", nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    // The 204 is received first, then the launcher must end by itself with status 0 within the
    // limit.
    EXPECT_EQ(d.proc.wait(20), 0);
    EXPECT_EQ(processesWith("--user-data-dir=" + profile), 0);
  }
}

// The times themselves are WindowWatch's (desktop/watchdog_test.cpp, on a clock the test moves);
// here the process ends on its own after the goodbye, with status 0.
TEST(localApi, WatchdogEndsAnAgentComputerAfterTheWindowSaysGoodbye) {
  DesktopRun d("kalmorin-crm");
  // The role is preset in the file, so no set-up call is needed, and the unreachable server shows
  // that the ending does not depend on a link to the CRM.
  test::writeText(d.file(kSettings), R"({"mode":"agent","server":"127.0.0.1:9"})");
  d.start();
  // The ping comes first, so the launcher has heard from a window before that window says goodbye.
  ASSERT_EQ(d.post("/api/ping", nullptr)->status, 204);
  ASSERT_EQ(d.post("/api/bye", nullptr)->status, 204);
  EXPECT_EQ(d.proc.wait(15), 0);
}

}  // namespace
}  // namespace kr
