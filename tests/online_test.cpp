// Online access of the main computer through the real office executable: the tunnel with fake
// tunnel programs (KR_CLOUDFLARED, shell scripts written here), the download of the pinned
// program from a loopback release site (KR_CLOUDFLARED_BASE, KR_CLOUDFLARED_SHA256), and the
// bot token against the loopback Bot API. Each test runs in a network namespace of its own, as
// the main computer takes the fixed office-network ports.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "desktop/tunnel_download.h"
#include "tests/cloud_server.h"
#include "tests/desktop_run.h"
#include "tests/fakes/bot_api.h"
#include "tests/fakes/release_server.h"
#include "tests/netns.h"

namespace kr {
namespace {

using test::body;
using test::DesktopRun;
using test::json;

const std::string kDropped = "Туннель отключился, переподключаюсь…";
const std::string kRefused = "Cloudflare не принял токен туннеля. Проверьте его в настройках.";
const std::string kBotToken = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw1";
const std::string kCfToken = "eyJhIjoiMTIzIiwidCI6IjQ1NiJ9";

// The fake tunnel program: records its arguments, one line per start, in "<program>.runs";
// a quick tunnel prints an address numbered by the start, a named one "Registered tunnel
// connection", and the token "BADTOKEN" an " ERR " line with "Unauthorized" and an exit.
// Otherwise it runs until killed.
const char* kFakeTunnel = R"(#!/bin/sh
echo "$*" >> "$0.runs"
n=$(wc -l < "$0.runs" | tr -d ' ')
case "$*" in
  *BADTOKEN*)
    echo '2025-05-01T10:00:00Z INF Starting tunnel tunnelID=9f1c'
    echo '2025-05-01T10:00:01Z ERR Register tunnel error from server side error="Unauthorized: Invalid tunnel secret"'
    exit 1 ;;
  *--token*)
    echo '2025-05-01T10:00:01Z INF Registered tunnel connection connIndex=0 location=fra08 protocol=quic' ;;
  *)
    echo '2025-05-01T10:00:00Z INF Requesting new quick Tunnel on trycloudflare.com...'
    echo "2025-05-01T10:00:01Z INF |  https://quiet-river-$n.trycloudflare.com                 |" ;;
esac
while :; do sleep 1; done
)";

std::string quickURL(int start) {
  return "https://quiet-river-" + std::to_string(start) + ".trycloudflare.com";
}

// A fake tunnel program in a folder of its own.
struct FakeTunnel {
  FakeTunnel() {
    test::writeText(path, kFakeTunnel);
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    std::istringstream in(test::readAll(path + ".runs"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  test::TempDir dir;
  std::string path = dir.file("cloudflared-fake");
};

bool alive(int pid) {
  return ::kill(pid, 0) == 0;
}

bool waitUntil(const std::function<bool()>& cond, double seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The office edition set up as the main computer, with more settings and a pid file left by an
// earlier run when given.
struct MainComputer {
  explicit MainComputer(std::vector<std::string> env, const std::string& settings = "",
                        const std::string& pidText = "")
      : d("kalmorin-crm-office", std::move(env)) {
    test::writeText(d.file("Лавента - настройки.json"),
                    settings.empty() ? R"({"mode": "server", "server": ""})" : settings);
    if (!pidText.empty()) test::writeText(pidFile(), pidText);
    d.start();
  }
  // The program is killed, not quit, so its tunnel program is ended here.
  ~MainComputer() {
    int p = pid();
    d.kill();
    if (p > 0) ::kill(-p, SIGKILL);
  }
  json online() { return body(d.get("/api/local/online")); }
  json set(const json& b) { return body(d.post("/api/local/online", b)); }
  // Waits until the tunnel state is `state`; the online object then.
  json waitState(const std::string& state, double seconds = 20) {
    json o;
    waitUntil([&] { return (o = online())["tunState"] == state; }, seconds);
    return o;
  }
  int pid() { return std::atoi(test::readAll(pidFile()).c_str()); }
  std::string pidFile() const { return d.file("cloudflared.pid"); }
  DesktopRun d;
};

TEST(onlineTunnel, QuickTunnelRunsUntilSwitchedOff) {
  if (!test::inOwnNetns()) return;
  FakeTunnel prog;
  MainComputer m({"KR_CLOUDFLARED=" + prog.path});
  json o = m.online();
  EXPECT_EQ(o["tunnel"], false);
  EXPECT_EQ(o["tunState"], "");

  EXPECT_EQ(m.set({{"tunnel", true}})["tunnel"], true);
  o = m.waitState("on");
  EXPECT_EQ(o["tunURL"], quickURL(1));
  EXPECT_EQ(o["app"], quickURL(1) + "/m");
  EXPECT_EQ(o["tunErr"], "");
  EXPECT_EQ(prog.runs(),
            std::vector<std::string>{"tunnel --no-autoupdate --url http://127.0.0.1:47816"});
  EXPECT_NE(m.d.settings().find("\"tunnel\": true"), std::string::npos);
  int pid = m.pid();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(alive(pid));

  // Switching off kills the program and forgets the address at once.
  o = m.set({{"tunnel", false}});
  EXPECT_EQ(o["tunnel"], false);
  EXPECT_EQ(o["tunState"], "");
  EXPECT_EQ(o["tunURL"], "");
  EXPECT_EQ(o["app"], "");
  EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
  EXPECT_FALSE(test::exists(m.pidFile()));

  // On again; the program dies under it: "retry", the address is gone, and no pid file is left.
  m.set({{"tunnel", true}});
  EXPECT_EQ(m.waitState("on")["tunURL"], quickURL(2));
  pid = m.pid();
  ASSERT_GT(pid, 0);
  ::kill(-pid, SIGKILL);
  o = m.waitState("retry");
  EXPECT_EQ(o["tunErr"], kDropped);
  EXPECT_EQ(o["tunURL"], "");
  EXPECT_EQ(o["app"], "");
  EXPECT_FALSE(test::exists(m.pidFile()));
}

TEST(onlineTunnel, NamedTunnelRefusedTokenAndBackToQuick) {
  if (!test::inOwnNetns()) return;
  FakeTunnel prog;
  MainComputer m({"KR_CLOUDFLARED=" + prog.path},
                 R"({"mode": "server", "server": "", "tunnel": true, "cfToken": ")" + kCfToken +
                     R"(", "cfDomain": " https://crm.example.uz/ "})");
  // Started with the program, from the stored settings; the domain is published bare.
  json o = m.waitState("on");
  EXPECT_EQ(o["tunURL"], "https://crm.example.uz");
  EXPECT_EQ(o["app"], "https://crm.example.uz/m");
  EXPECT_EQ(o["hasCf"], true);
  EXPECT_EQ(o["cfDomain"], " https://crm.example.uz/ ");
  EXPECT_EQ(o.dump().find(kCfToken), std::string::npos);
  EXPECT_EQ(prog.runs(),
            std::vector<std::string>{"tunnel --no-autoupdate run --token " + kCfToken});
  EXPECT_TRUE(alive(m.pid()));

  // A token Cloudflare refuses.
  m.set({{"cfToken", " BADTOKEN "}});
  o = m.waitState("retry");
  EXPECT_EQ(o["tunErr"], kRefused);
  EXPECT_EQ(o["app"], "");
  EXPECT_EQ(prog.runs().back(), "tunnel --no-autoupdate run --token BADTOKEN");

  // Clearing the Cloudflare settings makes it a quick tunnel.
  o = m.set({{"cfToken", ""}, {"cfDomain", ""}});
  EXPECT_EQ(o["hasCf"], false);
  EXPECT_EQ(o["cfDomain"], "");
  o = m.waitState("on");
  EXPECT_EQ(o["tunURL"], quickURL(3));
  EXPECT_EQ(prog.runs().back(), "tunnel --no-autoupdate --url http://127.0.0.1:47816");
  EXPECT_EQ(m.d.settings(),
            "{\n  \"mode\": \"server\",\n  \"server\": \"\",\n  \"tunnel\": true\n}");
}

TEST(onlineTunnel, LeftoverProgramOfAnEarlierRunIsKilled) {
  if (!test::inOwnNetns()) return;
  FakeTunnel prog;
  test::TempDir capture;
  // A pid file naming an unrelated program leaves it alone.
  const std::string tunnelOn = R"({"mode": "server", "server": "", "tunnel": true})";
  test::Child other = test::spawn({"/bin/sleep", "60"}, {}, capture.path);
  {
    MainComputer m({"KR_CLOUDFLARED=" + prog.path}, tunnelOn, std::to_string(other.pid));
    EXPECT_EQ(m.waitState("on")["tunURL"], quickURL(1));
    EXPECT_TRUE(alive(other.pid));
  }
  other.kill();

  // The tunnel program of a crashed run, named by the pid file, is ended at the next start.
  test::Child leftover = test::spawn({prog.path, "tunnel"}, {}, capture.path);
  ASSERT_TRUE(waitUntil([&] { return prog.runs().size() == 2; }));
  MainComputer m({"KR_CLOUDFLARED=" + prog.path}, tunnelOn,
                 " " + std::to_string(leftover.pid) + "\n");
  EXPECT_NE(leftover.wait(10), -1);
  json o = m.waitState("on");
  EXPECT_EQ(o["tunURL"], quickURL(3));
  EXPECT_NE(m.pid(), leftover.pid);
  EXPECT_TRUE(alive(m.pid()));
}

TEST(onlineTunnel, ProgramThatCannotStart) {
  if (!test::inOwnNetns()) return;
  test::TempDir dir;
  MainComputer m({"KR_CLOUDFLARED=" + dir.file("missing")},
                 R"({"mode": "server", "server": "", "tunnel": true})");
  json o = m.waitState("error");
  EXPECT_EQ(o["tunErr"], "Не удалось запустить туннель: No such file or directory");
  EXPECT_FALSE(test::exists(m.pidFile()));
}

TEST(onlineSettings, RefusedOffTheMainComputerAndOnBadBodies) {
  DesktopRun d("kalmorin-crm-office");
  d.start();
  auto r = d.post("/api/local/online", {{"tunnel", true}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(body(r), json({{"error", "Доступно только на главном компьютере"}}));
  for (std::string bad : {"{", R"({"tunnel": "yes"})", R"({"tgToken": 5})", "[]"}) {
    r = d.postRaw("/api/local/online", bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << bad;
    EXPECT_EQ(body(r), json({{"error", "bad"}})) << bad;
  }
  EXPECT_FALSE(test::exists(d.file("Лавента - настройки.json")));
}

// Links the head's Telegram to `chat` through the bot.
void linkHead(MainComputer& m, test::FakeBotApi& api, int64_t chat) {
  auto r = m.d.post("/api/setup-admin", {{"name", "Шеф"}, {"password", "1234"}});
  ASSERT_EQ(r->status, 200) << r->body;
  httplib::Headers auth{{"X-Token", body(r)["token"].get<std::string>()}};
  std::string id = body(m.d.get("/api/me", auth))["id"];
  std::string link = body(m.d.post("/api/users/" + id + "/tglink", json::object(), auth))["link"];
  ASSERT_NE(link.find("?start="), std::string::npos) << link;
  api.pushText(chat, "/start " + link.substr(link.find('=') + 1));
  ASSERT_FALSE(api.waitCalls("sendMessage", 1).empty());
}

bool menuPointsTo(const test::TgRecorded& c, int64_t chat, const std::string& url) {
  return c.fields.value("chat_id", int64_t{0}) == chat &&
         c.fields["menu_button"].value("type", "") == "web_app" &&
         c.fields["menu_button"]["web_app"].value("url", "") == url;
}

TEST(onlineSettings, BotTokenAndMenusFollowTheTunnel) {
  if (!test::inOwnNetns()) return;
  test::FakeBotApi api;
  FakeTunnel prog;
  MainComputer m({api.env(), "KR_CLOUDFLARED=" + prog.path});
  const std::string before = m.d.settings();

  // Not a bot token: the sample shows the form, not what was typed; nothing is saved.
  auto r =
      m.d.post("/api/local/online", {{"tgToken", "12345:secret-typed-text"}, {"tunnel", true}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(body(r),
            json({{"error", "Это не похоже на токен бота. Он выглядит так: 1234567890:ABC…"}}));
  EXPECT_EQ(m.d.settings(), before);
  EXPECT_EQ(m.online()["tunnel"], false);

  json o = m.set({{"tgToken", "  " + kBotToken + "\n"}});
  EXPECT_EQ(o["hasToken"], true);
  EXPECT_EQ(o.dump().find(kBotToken), std::string::npos);
  EXPECT_NE(m.d.settings().find("\"tgToken\": \"" + kBotToken + "\""), std::string::npos);
  ASSERT_TRUE(waitUntil([&] { return m.online()["bot"] == "kalmorin_test_bot"; }));
  linkHead(m, api, 7001);

  // The same token again: the bot keeps running.
  o = m.set({{"tgToken", kBotToken}});
  EXPECT_EQ(o["bot"], "kalmorin_test_bot");

  // Every new tunnel address reaches the staff's menu button.
  m.set({{"tunnel", true}});
  EXPECT_EQ(m.waitState("on")["tunURL"], quickURL(1));
  EXPECT_TRUE(api.waitFor("setChatMenuButton", [](const test::TgRecorded& c) {
    return menuPointsTo(c, 7001, quickURL(1) + "/m");
  }));
  m.set({{"tunnel", false}});
  m.set({{"tunnel", true}});
  EXPECT_EQ(m.waitState("on")["tunURL"], quickURL(2));
  EXPECT_TRUE(api.waitFor("setChatMenuButton", [](const test::TgRecorded& c) {
    return menuPointsTo(c, 7001, quickURL(2) + "/m");
  }));
  EXPECT_EQ(api.calls("getMe").size(), 1u);

  // White space only clears the token and stops the bot.
  o = m.set({{"tgToken", " \t "}});
  EXPECT_EQ(o["hasToken"], false);
  EXPECT_EQ(o["bot"], "");
  EXPECT_EQ(m.d.settings().find("tgToken"), std::string::npos);
  EXPECT_EQ(m.online()["bot"], "");
}

// The path of this system's asset on the release site.
std::string releasePath() {
  const TunnelAsset* asset = findAsset(buildSystem());
  EXPECT_NE(asset, nullptr);
  return std::string("/") + kCloudflaredRelease.version + "/" + (asset ? asset->name : "");
}

// A fake tunnel program larger than 1 MiB, as a downloaded one is.
std::string bigProgram() {
  std::string text =
      "#!/bin/sh\n"
      "echo 'INF |  https://fetched-1.trycloudflare.com  |'\n"
      "while :; do sleep 1; done\n";
  std::string pad(79, '#');
  while (text.size() < 1200 * 1024) text += pad + "\n";
  return text;
}

std::string digestOf(const std::string& bytes) {
  return toHex(sha256(bytes));
}

TEST(tunnelDownload, PinnedProgramIsCheckedInstalledAndKept) {
  if (!test::inOwnNetns()) return;
  test::FakeReleaseServer site;
  std::string program = bigProgram();
  site.serve(releasePath(), program);
  MainComputer m(
      {"KR_CLOUDFLARED_BASE=" + site.base(), "KR_CLOUDFLARED_SHA256=" + digestOf(program)},
      R"({"mode": "server", "server": "", "tunnel": true})");
  json o = m.waitState("on");
  EXPECT_EQ(o["tunURL"], "https://fetched-1.trycloudflare.com");
  EXPECT_EQ(o["tunPct"], 100);
  EXPECT_EQ(test::readAll(m.d.file("cloudflared")), program);
  struct stat st {};
  ASSERT_EQ(::stat(m.d.file("cloudflared").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(test::exists(m.d.file("cloudflared.download")));
  EXPECT_EQ(site.requests(), 1);

  // The next start runs the installed program without fetching it again.
  m.set({{"tunnel", false}});
  m.set({{"tunnel", true}});
  EXPECT_EQ(m.waitState("on")["tunURL"], "https://fetched-1.trycloudflare.com");
  EXPECT_EQ(site.requests(), 1);
}

TEST(tunnelDownload, RefusedDownloadsLeaveNoProgram) {
  if (!test::inOwnNetns()) return;
  std::string program = bigProgram();
  struct Case {
    const char* what;
    std::string digest;  // KR_CLOUDFLARED_SHA256; "" = the build's own table
    bool served;
    std::string error;
    int requests;
  } cases[] = {
      {"digest differs", digestOf("another build"), true,
       "скачанная программа туннеля не совпала с проверенной версией (контрольная сумма SHA-256 "
       "другая) и удалена",
       1},
      {"no digest pinned in this build", "", true,
       "в этой сборке нет проверенной контрольной суммы программы туннеля для " + buildSystem() +
           ", поэтому она не скачивается",
       0},
      {"release missing", digestOf(program), false,
       "не удалось скачать программу туннеля (код 404)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeReleaseServer site;
    site.serve(c.served ? releasePath() : "/elsewhere", program);
    MainComputer m({"KR_CLOUDFLARED_BASE=" + site.base(), "KR_CLOUDFLARED_SHA256=" + c.digest},
                   R"({"mode": "server", "server": "", "tunnel": true})");
    json o = m.waitState("error");
    EXPECT_EQ(o["tunErr"], c.error);
    EXPECT_EQ(site.requests(), c.requests);
    EXPECT_FALSE(test::exists(m.d.file("cloudflared")));
    EXPECT_FALSE(test::exists(m.d.file("cloudflared.download")));
    EXPECT_FALSE(test::exists(m.pidFile()));
  }
}

TEST(tunnelDownload, SwitchingOffDuringTheDownloadLeavesNoFile) {
  if (!test::inOwnNetns()) return;
  test::FakeReleaseServer site;
  std::string program = bigProgram();
  site.serve(releasePath(), program, /*stall=*/true);
  MainComputer m(
      {"KR_CLOUDFLARED_BASE=" + site.base(), "KR_CLOUDFLARED_SHA256=" + digestOf(program)},
      R"({"mode": "server", "server": "", "tunnel": true})");
  json o;
  ASSERT_TRUE(waitUntil([&] {
    o = m.online();
    return o["tunState"] == "download" && o["tunPct"].get<int>() > 0;
  }));
  EXPECT_LT(o["tunPct"].get<int>(), 100);
  EXPECT_TRUE(test::exists(m.d.file("cloudflared.download")));

  o = m.set({{"tunnel", false}});
  EXPECT_EQ(o["tunState"], "");
  EXPECT_TRUE(waitUntil([&] { return !test::exists(m.d.file("cloudflared.download")); }));
  EXPECT_FALSE(test::exists(m.d.file("cloudflared")));
  EXPECT_EQ(m.online()["tunState"], "");
}

// Quitting stops the bot's long poll, the tunnel, the lead pollers and the servers and returns
// from main: status 0, and the tunnel program it started is ended with it.
TEST(onlineSettings, QuitEndsEverythingTheMainComputerRuns) {
  if (!test::inOwnNetns()) return;
  test::FakeBotApi api;
  FakeTunnel prog;
  MainComputer m({api.env(), "KR_CLOUDFLARED=" + prog.path});
  m.set({{"tgToken", kBotToken}, {"tunnel", true}});
  ASSERT_EQ(m.waitState("on")["tunState"], "on");
  api.waitCalls("getUpdates", 1);
  int tunnelPid = m.pid();
  ASSERT_GT(tunnelPid, 0);

  auto r = m.d.post("/api/local/quit", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_EQ(m.d.proc.wait(20), 0);
  EXPECT_TRUE(waitUntil([&] { return !alive(tunnelPid); }, 5));
}

}  // namespace
}  // namespace kr
