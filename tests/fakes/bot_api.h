// Loopback stand-in for the Telegram Bot API ("/bot<token>/<method>"): records every call with
// its fields and file parts, serves getUpdates from a queue the test fills, answers getMe, and
// refuses methods on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kr::test {

struct TgFile {
  std::string field;
  std::string fileName;
  std::string data;
};

struct TgRecorded {
  std::string token;
  std::string method;
  // The JSON body; for a multipart form, its text fields as strings.
  nlohmann::json fields;
  std::vector<TgFile> files;
  bool multipart = false;
};

struct FakeBotApi {
  explicit FakeBotApi(std::string username = "kalmorin_test_bot");
  ~FakeBotApi();
  FakeBotApi(const FakeBotApi&) = delete;
  FakeBotApi& operator=(const FakeBotApi&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  // "KR_TG_API=…", for a child process.
  std::string env() const;

  // Queues an update; its `update_id` is the next number of the queue.
  void pushUpdate(nlohmann::json update);
  // A private text message from `chat` (the sender has the same id).
  void pushText(int64_t chat, const std::string& text, const std::string& username = "",
                const std::string& firstName = "Тест");
  // A text message in a group chat.
  void pushGroupText(int64_t groupChat, int64_t from, const std::string& text);

  // The next `times` calls of `method` (every call when times < 0) answer ok=false with this
  // description and HTTP status (also the `error_code`), and `parameters.retry_after` when
  // retryAfter >= 0.
  void refuse(const std::string& method, const std::string& description, int times = 1,
              int status = 400, int retryAfter = -1);
  // Every later call whose `chat_id` is this chat answers ok=false with this description and
  // status (403 as for a chat that blocked the bot; Telegram's "Bad Request" ones are 400).
  void refuseChat(int64_t chat, const std::string& description, int status = 403);
  // The next call of `method` answers this raw body with that status.
  void answerRaw(const std::string& method, int status, const std::string& body);

  std::vector<TgRecorded> calls(const std::string& method = "") const;
  // Waits until at least n calls of `method` were recorded; those calls.
  std::vector<TgRecorded> waitCalls(const std::string& method, size_t n, double seconds = 20);
  // Waits until a call of `method` satisfies the predicate.
  bool waitFor(const std::string& method, const std::function<bool(const TgRecorded&)>& pred,
               double seconds = 20);
  // Forgets the recorded calls.
  void clearCalls();

  int port = 0;
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// The `text` of recorded sendMessage calls to one chat, in order.
std::vector<std::string> textsTo(const std::vector<TgRecorded>& calls, int64_t chat);

}  // namespace kr::test
