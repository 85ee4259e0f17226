/*
 * Starts a server that takes the fake Bot API for Telegram and drives it from two sides: staff
 * routes called with the head's token, and updates pushed into the fake. Bot replies are found by
 * counting the texts recorded for a chat, so link and ask take the count before they push and then
 * wait for the next one. An unrelated message to the same chat in between would be taken for the
 * reply.
 */
#include "tests/tg_server.h"

#include <gtest/gtest.h>

namespace kr::test {

namespace {
std::vector<std::string> withBot(const FakeBotApi& api, std::vector<std::string> extra) {
  // The trailing "/" of the address must not give "//bot" in request paths.
  std::vector<std::string> env = {"KR_TG_API=" + api.url() + "/", "KR_TG_TOKEN=" + kBotToken,
                                  "KR_URL=https://crm.example.test/"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}
}  // namespace

// api is declared before s in the struct, so its address exists when the environment is built.
TgServer::TgServer(std::vector<std::string> extraEnv) : s(withBot(api, std::move(extraEnv))) {
  head = s.headToken("Шеф", "1234");
  api.waitCalls("getUpdates", 1);
}

std::string TgServer::addUser(const std::string& name, const std::string& role) {
  json u = body(
      s.call("POST", "/api/users", head, {{"name", name}, {"password", "1234"}, {"role", role}}));
  return u.value("id", "");
}

std::string TgServer::linkCode(const std::string& id) {
  std::string link = body(s.call("POST", "/api/users/" + id + "/tglink", head)).value("link", "");
  EXPECT_TRUE(link.starts_with("https://t.me/kalmorin_test_bot?start=")) << link;
  return link.substr(link.find('=') + 1);
}

void TgServer::link(const std::string& id, int64_t chat, const std::string& username) {
  size_t before = textCount(chat);
  api.pushText(chat, "/start " + linkCode(id), username);
  EXPECT_TRUE(nthText(chat, before + 1).starts_with("✅ Готово"));
}

std::string TgServer::headId() {
  return body(s.call("GET", "/api/me", head)).value("id", "");
}

size_t TgServer::textCount(int64_t chat) {
  return textsTo(api.calls("sendMessage"), chat).size();
}

std::string TgServer::nthText(int64_t chat, size_t n, double seconds) {
  api.waitFor(
      "sendMessage", [&](const TgRecorded&) { return textCount(chat) >= n; }, seconds);
  auto texts = textsTo(api.calls("sendMessage"), chat);
  return texts.size() >= n ? texts[n - 1] : "";
}

std::string TgServer::ask(int64_t chat, const std::string& text) {
  size_t before = textCount(chat);
  api.pushText(chat, text);
  return nthText(chat, before + 1);
}

json TgServer::staffFile() {
  // With exceptions off, a file that does not parse gives a discarded value instead of a throw.
  return json::parse(readAll(s.file("Лавента - сотрудники.json")), nullptr, false);
}

}  // namespace kr::test
