// A cloud server whose bot talks to a fake Bot API, with helpers to link staff and read replies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/cloud_server.h"
#include "tests/fakes/bot_api.h"

namespace kr::test {

inline const std::string kBotToken = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw1";

struct TgServer {
  // Starts the server with a head "Шеф" (password 1234) and waits until the bot polls.
  explicit TgServer(std::vector<std::string> extraEnv = {});

  // A new staff account; its id.
  std::string addUser(const std::string& name, const std::string& role = "agent");
  // A fresh invitation code for the account.
  std::string linkCode(const std::string& id);
  // Links the account to `chat` through the bot and waits for the greeting.
  void link(const std::string& id, int64_t chat, const std::string& username = "");
  std::string headId();

  // Waits for the n-th (from 1) message to the chat and returns its text ("" on time-out).
  std::string nthText(int64_t chat, size_t n, double seconds = 20);
  // Sends a private text from the chat and waits for the next message to it.
  std::string ask(int64_t chat, const std::string& text);
  size_t textCount(int64_t chat);
  // The staff file as JSON.
  json staffFile();

  FakeBotApi api;
  CloudServer s;
  std::string head;
};

}  // namespace kr::test
