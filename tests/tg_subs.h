// Helpers for tests of the client side of the bot and of mailings: a bot server whose clients
// list can be seeded, contacts and button presses from clients, and the files to read back.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tg_server.h"

namespace kr::test {

// The bot's clock in these tests: dates and the notes time come from it.
inline const std::string kClock = "KR_BOT_CLOCK=2025-03-14 10:30:00";
inline const std::string kToday = "2025-03-14";

struct SubsServer {
  explicit SubsServer(std::vector<std::string> env = {}) : t(withClock(std::move(env))) {}

  static std::vector<std::string> withClock(std::vector<std::string> env) {
    env.insert(env.begin(), kClock);
    return env;
  }

  // Restarts the server on this clients list (and mailings file, when given).
  void seed(const json& clients, const json& bcasts = nullptr) {
    t.s.kill();
    writeText(t.s.file("Лавента - данные.json"), clients.dump());
    if (!bcasts.is_null()) writeText(t.s.file("Лавента - рассылки.json"), bcasts.dump(1));
    t.api.clearCalls();
    t.s.start();
    t.api.waitCalls("getUpdates", 1);
  }

  // A shared contact from `chat`; the next message to that chat.
  std::string contact(int64_t chat, const std::string& phone, const std::string& first,
                      const std::string& last = "", int64_t userId = -1,
                      const std::string& username = "") {
    json c = {{"phone_number", phone}, {"user_id", userId < 0 ? chat : userId}};
    if (!first.empty()) c["first_name"] = first;
    if (!last.empty()) c["last_name"] = last;
    json from = {{"id", chat}, {"is_bot", false}, {"first_name", "Тест"}};
    if (!username.empty()) from["username"] = username;
    size_t before = t.textCount(chat);
    t.api.pushUpdate({{"message",
                       {{"message_id", 1},
                        {"from", from},
                        {"chat", {{"id", chat}, {"type", "private"}}},
                        {"date", 1},
                        {"contact", c}}}});
    return t.nthText(chat, before + 1);
  }

  // A button press from `chat`; the text of the answer to the query ("<none>" on time-out).
  std::string press(int64_t chat, const std::string& data, const std::string& username = "") {
    std::string id = "q" + std::to_string(++queries);
    json from = {{"id", chat}, {"is_bot", false}, {"first_name", "Тест"}};
    if (!username.empty()) from["username"] = username;
    t.api.pushUpdate({{"callback_query", {{"id", id}, {"from", from}, {"data", data}}}});
    std::string answer = "<none>";
    t.api.waitFor("answerCallbackQuery", [&](const TgRecorded& r) {
      if (r.fields.value("callback_query_id", "") != id) return false;
      EXPECT_EQ(r.fields["show_alert"], false);
      answer = r.fields.value("text", "<no text>");
      return true;
    });
    return answer;
  }

  // Waits until n texts to the chat begin with the prefix; those texts.
  std::vector<std::string> textsWith(int64_t chat, const std::string& prefix, size_t n = 1) {
    auto matching = [&] {
      std::vector<std::string> out;
      for (const std::string& text : textsTo(t.api.calls("sendMessage"), chat)) {
        if (text.starts_with(prefix)) out.push_back(text);
      }
      return out;
    };
    t.api.waitFor("sendMessage", [&](const TgRecorded&) { return matching().size() >= n; });
    return matching();
  }

  // The last sendMessage to the chat.
  json lastTo(int64_t chat) {
    json last;
    for (const TgRecorded& r : t.api.calls("sendMessage")) {
      if (!textsTo({r}, chat).empty()) last = r.fields;
    }
    return last;
  }

  json clients() { return json::parse(readAll(t.s.file("Лавента - данные.json")), nullptr, false); }
  json client(const std::string& id) {
    for (const json& c : clients()) {
      if (c.value("id", "") == id) return c;
    }
    return nullptr;
  }
  // Journal entries written by the bot.
  std::vector<json> botLog() {
    std::vector<json> out;
    std::string text = readAll(t.s.file("Лавента - журнал.jsonl"));
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
      json e = json::parse(text.substr(from, nl - from), nullptr, false);
      if (e.value("u", "") == "Telegram") out.push_back(e);
    }
    return out;
  }

  // Waits until the mailing is done; its last state.
  json waitDone(const std::string& id, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    json b;
    do {
      b = body(t.s.call("GET", "/api/broadcast/" + id, t.head));
      if (b.value("done", false)) return b;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "mailing " << id << " not done: " << b.dump();
    return b;
  }

  TgServer t;
  int queries = 0;
};

// A subscribed client record.
inline json subscriber(const std::string& id, const std::string& name, int64_t chat,
                       json extra = json::object()) {
  json c = {{"id", id}, {"name", name}, {"tgChat", chat}, {"tgSub", "yes"}, {"tgSubAt", 1}};
  c.update(extra);
  return c;
}

inline const std::string kWelcome =
    "👋 Здравствуйте! Это <b>Kalmorin</b> ✈️\n\nПодпишитесь, чтобы первыми "
    "узнавать "
    "о "
    "<b>горящих "
    "турах</b> и спецпредложениях.\n\nНажмите кнопку «📱 Поделиться номером» внизу 👇";
inline const std::string kUnsubscribed =
    "Вы отписались от рассылки. Если передумаете — нажмите /start "
    "🙂";

// The thanks for subscribing, by the first word of the name.
inline std::string thanks(const std::string& word) {
  return "✅ Спасибо" + (word.empty() ? "" : ", " + word) +
         "! Вы подписаны на горящие туры <b>Kalmorin</b>.\n\nЕсли захотите что-то спросить — "
         "просто напишите сюда, менеджер ответит.\nОтписаться: /stop";
}

inline json shareKeyboard() {
  return json::parse(R"({"keyboard":[[{"text":"📱 Поделиться номером","request_contact":true}]],
                         "resize_keyboard":true,"one_time_keyboard":true})");
}
inline json keyboardRemoval() {
  return json{{"remove_keyboard", true}};
}

}  // namespace kr::test
