// The cloud server's start, the admin command, pages and the sign-in routes, through HTTP.
#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// Runs the admin command while the server is down, then starts the server to see what was stored.
// Exit code 2 means wrong usage, 1 a refused password and 0 success. With several arguments the
// last is the password and the rest join into the name; with KR_ADMIN_PASS set, a lone argument is
// the name.
TEST(adminCommand, FormsMessagesAndExitCodes) {
  CloudServer s;
  std::string out;
  EXPECT_EQ(s.admin({"Анна"}, &out), 2);
  EXPECT_EQ(out, "Использование: kalmorin-crm admin ИМЯ ПАРОЛЬ\n");
  // Length is counted in letters, not bytes: "абв" takes six bytes in UTF-8 but is still too short
  // for the minimum of 4.
  EXPECT_EQ(s.admin({"Анна", "Петрова", "абв"}, &out), 1);
  EXPECT_EQ(out, "Пароль должен быть не короче 4 символов\n");
  EXPECT_EQ(s.admin({"Анна", "Петрова", "пароль"}, &out, {"KR_BIZ=visa"}), 0);
  EXPECT_EQ(out, "Руководитель создан: Анна Петрова\n");
  EXPECT_EQ(s.admin({"Вера"}, &out, {"KR_ADMIN_PASS=секрет1"}), 0);
  EXPECT_EQ(out, "Руководитель создан: Вера\n");

  s.start();
  std::string token = s.login("Анна Петрова", "пароль");
  // The server must report the KR_BIZ value that was given to the earlier admin call.
  EXPECT_EQ(body(s.call("GET", "/api/biz", token))["biz"], "visa");
  s.kill();

  // Again in another letter case: a new password, still a head, every session ended.
  EXPECT_EQ(s.admin({"АННА", "петрова", "новый1"}, &out), 0);
  // The reply shows the name as first stored, not in the letter case just typed.
  EXPECT_EQ(out, "Пароль руководителя обновлён: Анна Петрова\n");
  // The length rule holds for an existing account too, and the refusal must leave "новый1" in
  // force, which the login below proves.
  EXPECT_EQ(s.admin({"анна петрова", "abc"}, &out), 1);
  s.start();
  EXPECT_EQ(s.call("GET", "/api/me", token)->status, 401);
  std::string fresh = s.login("Анна Петрова", "новый1");
  EXPECT_EQ(body(s.call("GET", "/api/me", fresh))["role"], "admin");
  // Resetting one head leaves the other's password alone.
  EXPECT_EQ(s.call("POST", "/api/login", "", {{"name", "Вера"}, {"password", "секрет1"}})->status, 200);
}

// Two servers share one port: the second must exit with 1 by itself within the 30 seconds given to
// wait.
TEST(serve, FailsWhenAddressIsTaken) {
  CloudServer a;
  a.start();
  CloudServer b({"KR_LISTEN=127.0.0.1:" + std::to_string(a.port)});
  b.proc = test::spawn({test::binDir() + "/kalmorin-crm", "serve"}, b.env, b.dir.path);
  EXPECT_EQ(b.proc.wait(30), 1);
  // The start line is on stderr even in this failing run, so seeing it does not prove that the
  // address was bound.
  EXPECT_NE(test::readAll(b.proc.err).find("CRM Kalmorin 9.3: сервер запущен на"), std::string::npos);
}

// Checks the routes that need no account. The same /app address serves two pages: a phone's
// User-Agent gets the body of /m, and full=1 overrides that choice.
TEST(publicHandler, PagesRedirectInfoAndRouterReplies) {
  CloudServer s;
  s.start();
  auto root = s.call("GET", "/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 302);
  EXPECT_EQ(root->get_header_value("Location"), "/app");

  const char* phone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0) Mobile";
  auto desktop = s.client->Get("/app");
  auto mini = s.client->Get("/app", {{"User-Agent", phone}});
  auto full = s.client->Get("/app?full=1", {{"User-Agent", phone}});
  auto m = s.client->Get("/m");
  EXPECT_EQ(desktop->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(desktop->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(mini->body, m->body);
  // Without this check the two comparisons around it would also pass if the server had just one
  // page.
  EXPECT_NE(desktop->body, m->body);
  EXPECT_EQ(full->body, desktop->body);
  EXPECT_EQ(s.client->Get("/lite")->status, 200);

  EXPECT_EQ(body(s.call("GET", "/api/local/info")), (json{{"mode", "web"}, {"version", "9.3"}}));
  auto missing = s.call("GET", "/api/nothing");
  EXPECT_EQ(missing->status, 404);
  // The reply is compared whole, so the closing newline is part of what callers get.
  EXPECT_EQ(missing->body, "404 page not found\n");
  EXPECT_EQ(s.call("GET", "/nothing")->status, 404);
  EXPECT_EQ(s.call("GET", "/img/none.png")->status, 404);
  auto dict = s.call("GET", "/img/i18n.js");
  EXPECT_EQ(dict->status, 200);
  EXPECT_EQ(dict->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  // A known path with the wrong method gives 405, while an unknown path gives 404.
  EXPECT_EQ(s.call("DELETE", "/api/status")->status, 405);
  EXPECT_EQ(s.call("GET", "/api/clients")->status, 401);
  EXPECT_EQ(body(s.call("GET", "/api/clients")), (json{{"error", "login"}}));
}

// Follows one head from an empty server to logout. Two sessions, token and second, are open at
// once, so that ending or changing one can be seen not to touch the other.
TEST(signIn, StatusSetupLoginLogoutAndMe) {
  CloudServer s;
  s.start();
  json status = body(s.call("GET", "/api/status"));
  EXPECT_EQ(status["app"], "laventa");
  EXPECT_EQ(status["version"], "9.3");
  EXPECT_EQ(status["needAdmin"], true);
  EXPECT_EQ(status["cloud"], true);
  EXPECT_EQ(status["bot"], "");
  // Setup through HTTP is refused both before and after a head exists; just the message differs,
  // first naming the command, later saying that the head is already there.
  auto setup = s.call("POST", "/api/setup-admin", "", {{"name", "Анна"}, {"password", "1234"}});
  EXPECT_EQ(setup->status, 403);
  EXPECT_EQ(body(setup)["error"],
            "Руководитель создаётся командой на сервере: kalmorin-crm admin ИМЯ ПАРОЛЬ");

  std::string token = s.headToken("Анна", "1234");
  EXPECT_EQ(token.size(), 48u);
  EXPECT_EQ(body(s.call("GET", "/api/status"))["needAdmin"], false);
  EXPECT_EQ(body(s.call("POST", "/api/setup-admin", "", {{"name", "Б"}, {"password", "1234"}}))["error"],
            "Руководитель уже создан");
  auto bad = s.call("POST", "/api/login", "", {{"NAME", "анна"}, {"Password", "12345"}});
  EXPECT_EQ(bad->status, 401);
  EXPECT_EQ(body(bad)["error"], "Неверное имя или пароль");
  // Keys match without regard to letter case, names too.
  std::string second = s.login("АННА", "1234");
  EXPECT_NE(second, token);

  json me = body(s.call("GET", "/api/me", token));
  EXPECT_EQ(me["name"], "Анна");
  EXPECT_FALSE(me.contains("hash"));
  // Blanks around the name are trimmed before the check: the second value passes with its spaces
  // and is stored without them, while "x.png" fails even when trimmed.
  EXPECT_EQ(body(s.call("POST", "/api/me/avatar", token, {{"avatar", " x.png "}}))["error"],
            "Неверная аватарка");
  EXPECT_EQ(body(s.call("POST", "/api/me/avatar", token,
                        {{"avatar", " 0123456789abcdef01234567.webp "}}))["avatar"],
            "0123456789abcdef01234567.webp");
  // Both fields are wrong here, and the error names the old password, so that one is checked
  // before the new one's length.
  EXPECT_EQ(body(s.call("POST", "/api/me/password", token, {{"old", "0000"}, {"new", "1"}}))["error"],
            "Старый пароль неверный");
  EXPECT_EQ(body(s.call("POST", "/api/me/password", token, {{"old", "1234"}, {"new", "абв"}}))["error"],
            "Пароль должен быть не короче 4 символов");
  // Four Cyrillic letters are just enough; the three in the call above were not.
  EXPECT_EQ(s.call("POST", "/api/me/password", token, {{"old", "1234"}, {"new", "абвг"}})->status, 204);
  EXPECT_EQ(s.call("GET", "/api/me", second)->status, 200);  // other sessions stay

  // Logging out without a token is no error and gives the same 204 as a real logout.
  EXPECT_EQ(s.call("POST", "/api/logout")->status, 204);
  EXPECT_EQ(s.call("POST", "/api/logout", token)->status, 204);
  EXPECT_EQ(s.call("GET", "/api/me", token)->status, 401);
  // This list of names is open to callers who are not signed in.
  EXPECT_EQ(body(s.call("GET", "/api/users-public")), (json{"Анна"}));

  // The journal has the sign-ins with the caller's address.
  json log = body(s.call("GET", "/api/log", second));
  // Entry 0 is the newest, so the later avatar, password and logout calls must not have put an
  // entry above the sign-in.
  ASSERT_FALSE(log["items"].empty());
  EXPECT_EQ(log["items"][0]["d"], "Вход в программу (127.0.0.1)");
  EXPECT_EQ(log["items"][0]["a"], "login");
}

// Failures are counted per caller address. Eight wrong passwords each get a plain 401; the ninth
// request gets 429 although its password is right, so the block is tested before the password
// counts.
TEST(signIn, EightFailuresInFiveMinutesBlockEvenTheRightPassword) {
  CloudServer s;
  s.headToken("Анна", "1234");
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(s.call("POST", "/api/login", "", {{"name", "Анна"}, {"password", "bad"}})->status, 401);
  }
  auto blocked = s.call("POST", "/api/login", "", {{"name", "Анна"}, {"password", "1234"}});
  EXPECT_EQ(blocked->status, 429);
  EXPECT_EQ(body(blocked)["error"], "Слишком много попыток. Подождите 5 минут");
  // Another address (the front proxy's forwarded caller) is not blocked.
  auto other = s.call("POST", "/api/login", "", {{"name", "Анна"}, {"password", "1234"}},
                      {{"X-Forwarded-For", "198.51.100.7"}});
  EXPECT_EQ(other->status, 200);
}

}  // namespace
}  // namespace kr
