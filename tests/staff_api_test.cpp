// The staff routes through HTTP.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/cloud_server.h"

namespace kr {
namespace {

using test::body;
using test::CloudServer;
using test::json;

// The tests act as a head, Анна, and mostly check how one call changes what later calls see. The
// first takes an agent from creation through salary, avatar and a new password to deletion, so its
// steps depend on their order and on the token valid at that moment. The second makes the staff
// file unwritable, tries the routes that change it, then compares memory and disk with the state
// before. The last asks for Telegram functions on a server that has no bot.
TEST(staffApi, AccountsPasswordsSalaryAvatarAndDeletion) {
  CloudServer s;
  std::string head = s.headToken("Анна", "1234");
  json agent = body(s.call("POST", "/api/users", head,
                           {{"name", "  Вера  Ким "}, {"password", "1234"}, {"role", "Admin"}}));
  // "Admin" with a capital is not refused but ends as a plain agent, and the extra spaces in the
  // name are trimmed or reduced to one.
  EXPECT_EQ(agent["role"], "agent");
  EXPECT_EQ(agent["name"], "Вера Ким");
  std::string id = agent["id"];
  // Names are compared without regard to case, so this one counts as taken.
  EXPECT_EQ(body(s.call("POST", "/api/users", head, {{"name", "вера ким"}, {"password", "1234"}}))["error"],
            "Сотрудник с таким именем уже есть");
  std::string vera = s.login("Вера Ким", "1234");
  EXPECT_EQ(body(s.call("GET", "/api/users", vera))["error"], "Доступно только руководителю");

  json users = body(s.call("GET", "/api/users", head));
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]["name"], "Анна");
  EXPECT_EQ(users[0]["seenIP"], "127.0.0.1");
  EXPECT_GE(users[0]["seenAgo"], 0);
  EXPECT_EQ(users[1]["seenIP"], "127.0.0.1");
  EXPECT_FALSE(users[1].contains("hash"));

  json salary = body(s.call("POST", "/api/users/" + id + "/salary", head, {{"salary", 1500.5}, {"cur", "сум"}}));
  EXPECT_EQ(salary["salary"], 1500.5);
  EXPECT_EQ(salary["salaryCur"], "сум");
  // An unknown currency falls back to "$" and the salary is still saved, whereas the negative
  // amount below is refused.
  EXPECT_EQ(body(s.call("POST", "/api/users/" + id + "/salary", head, {{"salary", 10}, {"cur", "£"}}))["salaryCur"], "$");
  EXPECT_EQ(body(s.call("POST", "/api/users/" + id + "/salary", head, {{"salary", -1}}))["error"],
            "Неверная сумма оклада");
  json log = body(s.call("GET", "/api/log?money=1", head))["items"];
  ASSERT_GE(log.size(), 2u);
  // The newest entry comes first: index 0 is the salary of 10, index 1 the one before it. The
  // refused -1 left no entry. The log rounds 1500.5 to 1501 and puts a no-break space between the
  // thousands, while the account keeps the exact amount.
  EXPECT_EQ(log[1]["d"], "💰 Оклад: 1\u00a0501 сум");
  EXPECT_EQ(log[1]["n"], "Вера Ким");

  EXPECT_EQ(body(s.call("POST", "/api/users/" + id + "/avatar", head, {{"avatar", "kalm"}}))["avatar"], "kalm");
  EXPECT_EQ(body(s.call("POST", "/api/users/" + id + "/avatar", head, {{"avatar", "evil.exe"}}))["error"],
            "Неверная аватарка");
  EXPECT_EQ(body(s.call("POST", "/api/users/nope/avatar", head, {{"avatar", ""}}))["error"], "Сотрудник не найден");

  EXPECT_EQ(body(s.call("PUT", "/api/users/" + id, head, {{"password", "12"}}))["error"],
            "Пароль должен быть не короче 4 символов");
  EXPECT_EQ(s.call("PUT", "/api/users/" + id, head, {{"password", "5678"}})->status, 204);
  // A new password ends the sessions opened with the old one. Вера signs in again so that the
  // deletion below has a live token to end.
  EXPECT_EQ(s.call("GET", "/api/me", vera)->status, 401);
  vera = s.login("Вера Ким", "5678");

  json self = body(s.call("GET", "/api/me", head));
  EXPECT_EQ(body(s.call("DELETE", "/api/users/" + self["id"].get<std::string>(), head))["error"],
            "Нельзя удалить самого себя");
  // Deleting an unknown id gets the same 204 as a real deletion.
  EXPECT_EQ(s.call("DELETE", "/api/users/nope", head)->status, 204);
  EXPECT_EQ(s.call("DELETE", "/api/users/" + id, head)->status, 204);
  EXPECT_EQ(s.call("GET", "/api/me", vera)->status, 401);
  // Braces around a single string make an array of one element, not a plain string.
  EXPECT_EQ(body(s.call("GET", "/api/users-public")), (json{"Анна"}));

  // A head resetting their own password is signed out too.
  EXPECT_EQ(s.call("PUT", "/api/users/" + self["id"].get<std::string>(), head, {{"password", "abcd"}})->status, 204);
  EXPECT_EQ(s.call("GET", "/api/me", head)->status, 401);
}

// A folder where the staff file's temporary copy must go fails every write, as a full disk
// does, even for root.
struct UnwritableStaffFile {
  explicit UnwritableStaffFile(const CloudServer& s)
      : path(s.file("Лавента - сотрудники.json.tmp")) {
    std::filesystem::create_directory(path);
  }
  // Once the folder is gone writes work again, which the deletion after the block relies on.
  ~UnwritableStaffFile() { std::filesystem::remove(path); }
  std::string path;
};

TEST(staffApi, FailedStaffFileWritesAnswer500AndChangeNothing) {
  CloudServer s;
  std::string head = s.headToken("Анна", "1234");
  std::string id =
      body(s.call("POST", "/api/users", head, {{"name", "Вера"}, {"password", "1234"}}))["id"];
  std::string vera = s.login("Вера", "1234");
  // Taken after Вера's login, because signing in writes a session to this file too.
  std::string before = test::readAll(s.file("Лавента - сотрудники.json"));
  {
    UnwritableStaffFile full(s);
    // Each route here has to write the staff file, sign-in and sign-out included, since sessions
    // are stored in it. The order matters: had the failed DELETE or logout taken effect in memory,
    // later calls with Вера's id or token would no longer answer 500.
    struct Case {
      const char* method;
      std::string path, token;
      json body;
    } cases[] = {
        {"DELETE", "/api/users/" + id, head, nullptr},
        {"PUT", "/api/users/" + id, head, {{"password", "9999"}}},
        {"POST", "/api/logout", vera, nullptr},
        {"POST", "/api/users", head, {{"name", "Олег"}, {"password", "1234"}}},
        {"POST", "/api/users/" + id + "/salary", head, {{"salary", 100}}},
        {"POST", "/api/me/avatar", vera, {{"avatar", "kalm"}}},
        {"POST", "/api/me/password", vera, {{"old", "1234"}, {"new", "4321"}}},
        {"PUT", "/api/settings", head, {{"kpi", 20}}},
        {"POST", "/api/login", "", {{"name", "Вера"}, {"password", "1234"}}},
    };
    for (const Case& c : cases) {
      auto r = s.call(c.method, c.path, c.token, c.body);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 500) << c.method << " " << c.path;
      std::string err = body(r).value("error", "");
      EXPECT_TRUE(err.starts_with("Не удалось записать файл сотрудников: ")) << err;
    }
    // In memory too, nothing happened: what the next restart reads.
    EXPECT_EQ(body(s.call("GET", "/api/users-public")), (json{"Анна", "Вера"}));
    // Вера's token outlived the failed deletion and logout, and her avatar and salary still have
    // the values of a new account.
    json me = body(s.call("GET", "/api/me", vera));
    EXPECT_EQ(me["avatar"], "");
    EXPECT_EQ(me["salary"], 0);
    // The clients answer carries the kpi setting; it is still 10, not the 20 that could not be
    // saved.
    EXPECT_EQ(body(s.call("GET", "/api/clients", head))["kpi"], 10);
  }
  EXPECT_EQ(test::readAll(s.file("Лавента - сотрудники.json")), before);
  s.restart();
  // The session comes from the file now, so neither the deletion nor the logout had reached the
  // disk.
  EXPECT_EQ(s.call("GET", "/api/me", vera)->status, 200);
  EXPECT_EQ(s.call("DELETE", "/api/users/" + id, head)->status, 204);
  // This time the deletion succeeded, and the second restart shows that it was written: neither
  // the old token nor the password gets in.
  s.restart();
  EXPECT_EQ(s.call("GET", "/api/me", vera)->status, 401);
  EXPECT_EQ(s.call("POST", "/api/login", "", {{"name", "Вера"}, {"password", "1234"}})->status,
            401);
}

TEST(staffApi, TelegramRoutesWithoutBot) {
  CloudServer s;
  std::string head = s.headToken("Анна", "1234");
  json me = body(s.call("GET", "/api/me", head));
  std::string id = me["id"];
  EXPECT_EQ(body(s.call("POST", "/api/users/" + id + "/tglink", head))["error"],
            "Telegram-бот не подключён к серверу");
  EXPECT_EQ(body(s.call("POST", "/api/users/" + id + "/tgtest", head))["error"],
            "Telegram-бот не подключён — проверьте токен в «Настройках»");
  // The person is looked up before the bot, so an unknown id gets this error and not the one about
  // the missing bot.
  EXPECT_EQ(body(s.call("POST", "/api/users/nope/tglink", head))["error"], "Сотрудник не найден");
  EXPECT_EQ(s.call("DELETE", "/api/users/nope/tg", head)->status, 204);
  auto tg = s.call("POST", "/api/tg-login", "", {{"initData", "auth_date=1&hash=00"}});
  // Without a bot this route answers like a failed sign-in, not with a message about the bot.
  EXPECT_EQ(tg->status, 401);
  EXPECT_EQ(body(tg)["error"], "Не удалось проверить вход через Telegram");
}

}  // namespace
}  // namespace kr
