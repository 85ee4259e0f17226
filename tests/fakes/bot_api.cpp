/*
 * Runs an HTTP server on the loopback address in a thread of its own and answers bot calls the way
 * Telegram would. Each call is recorded first, then answered with a queued raw body, else with a
 * scripted refusal, else with a normal result for its method. The test thread and the server's
 * handler threads share one state block under one mutex, and a condition variable wakes whoever
 * waits for a new update or a new call. Updates stay queued until a later getUpdates confirms them
 * through its offset.
 */
#include "tests/fakes/bot_api.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "tests/test_util.h"

namespace kr::test {

using json = nlohmann::json;

struct FakeBotApi::Impl {
  httplib::Server server;
  std::thread thread;
  std::string username;
  // Atomic because it stands outside the group guarded by `mu`. It ends a running getUpdates wait
  // at shutdown.
  std::atomic<bool> stopping{false};

  // Guards everything below.
  mutable std::mutex mu;
  std::condition_variable changed;
  std::deque<json> updates;
  int64_t nextUpdateId = 1;
  // A positive `times` counts down and the entry is removed at zero; any other value never runs
  // out. A negative retryAfter leaves the "parameters" object out of the answer.
  struct Refusal {
    std::string description;
    int times;
    int status;
    int retryAfter = -1;
  };
  std::map<std::string, Refusal> refusals;
  std::map<std::string, std::pair<int, std::string>> raw;
  std::vector<TgRecorded> seen;
  int photoUploads = 0;
  std::map<int64_t, std::pair<std::string, int>> refusedChats;

  // In a multipart form, a part without a file name is a plain field and the others are files.
  // Otherwise the body must be a JSON object: parse errors do not throw here, and any other body
  // leaves `fields` an empty object.
  static TgRecorded record(const httplib::Request& req, const std::string& token,
                           const std::string& method) {
    TgRecorded r{token, method, json::object(), {}, req.is_multipart_form_data()};
    if (r.multipart) {
      for (const auto& [name, part] : req.files) {
        if (part.filename.empty()) {
          r.fields[name] = part.content;
        } else {
          r.files.push_back({name, part.filename, part.content});
        }
      }
    } else {
      json body = json::parse(req.body, nullptr, false);
      if (body.is_object()) r.fields = body;
    }
    return r;
  }

  // The `chat_id` of a call, sent as a number or as decimal text; 0 without one.
  static int64_t chatOf(const json& fields) {
    auto it = fields.find("chat_id");
    if (it == fields.end()) return 0;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (!it->is_string()) return 0;
    // Text that does not start with a number, such as "@name", makes stoll throw and counts as no
    // chat, while "700" gives 700.
    try {
      return std::stoll(it->get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }

  // The offset confirms everything below it: with updates 1, 2 and 3 queued, offset 3 drops 1 and
  // 2 and returns 3. Returned updates stay in the queue, so a bot that repeats its offset gets
  // them again.
  json takeUpdates(const json& fields) {
    int64_t offset = fields.value("offset", int64_t{0});
    std::unique_lock<std::mutex> lock(mu);
    auto drop = [&] {
      while (!updates.empty() && updates.front()["update_id"].get<int64_t>() < offset) {
        updates.pop_front();
      }
    };
    // Dropping must come before the wait, or updates already confirmed would end it at once.
    drop();
    // A short long poll: the bot's own loop stays quick to react in tests.
    changed.wait_for(lock, std::chrono::milliseconds(500),
                     [&] { return stopping || !updates.empty(); });
    drop();
    json list = json::array();
    for (const json& u : updates) list.push_back(u);
    return list;
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    std::string token = req.matches[1], method = req.matches[2];
    TgRecorded rec = record(req, token, method);
    std::optional<Refusal> refusal;
    std::optional<std::pair<int, std::string>> rawReply;
    {
      // Everything is decided and copied out under this lock, which must be released before the
      // answer is built: takeUpdates and the photo branch lock the same mutex again and would
      // deadlock.
      std::lock_guard<std::mutex> lock(mu);
      seen.push_back(rec);
      changed.notify_all();
      auto r = refusals.find(method);
      if (r != refusals.end()) {
        // The copy is taken before the count goes down, so with times=1 this call is still refused
        // even though the entry is erased here.
        refusal = r->second;
        if (r->second.times > 0 && --r->second.times == 0) refusals.erase(r);
      }
      auto chat = refusedChats.find(chatOf(rec.fields));
      // A refusal set for the method wins over one set for the chat.
      if (!refusal && chat != refusedChats.end())
        refusal = Refusal{chat->second.first, 0, chat->second.second};
      auto w = raw.find(method);
      // A raw answer serves one call only. It goes out ahead of a refusal, yet a refusal matched
      // by the same call has already used up one of its times.
      if (w != raw.end()) {
        rawReply = w->second;
        raw.erase(w);
      }
    }
    if (rawReply) {
      res.status = rawReply->first;
      res.set_content(rawReply->second, "text/html");
      return;
    }
    if (refusal) {
      res.status = refusal->status;
      json body = {{"ok", false}, {"error_code", refusal->status}};
      if (!refusal->description.empty()) body["description"] = refusal->description;
      if (refusal->retryAfter >= 0) body["parameters"] = {{"retry_after", refusal->retryAfter}};
      res.set_content(body.dump(), "application/json");
      return;
    }
    // Methods without a branch below answer with a plain true.
    json result = true;
    if (method == "getMe") {
      result = {{"id", 4242}, {"is_bot", true}, {"first_name", "Kalmorin"}, {"username", username}};
    } else if (method == "getUpdates") {
      result = takeUpdates(rec.fields);
    } else if (method == "sendPhoto") {
      // Telegram lists the stored sizes, largest last; each upload gets new file ids here.
      json sizes = json::array({{{"file_id", rec.fields.value("photo", "")}}});
      // Without an upload the file id sent by the bot is simply echoed. With one, the counter
      // gives new ids, so the first upload returns small-1 and large-1.
      if (!rec.files.empty()) {
        std::lock_guard<std::mutex> lock(mu);
        std::string n = std::to_string(++photoUploads);
        sizes = json::array({{{"file_id", "small-" + n}, {"width", 90}},
                             {{"file_id", "large-" + n}, {"width", 1280}}});
      }
      result = {{"message_id", 1}, {"photo", sizes}};
    } else if (method == "sendMessage" || method == "sendDocument") {
      result = {{"message_id", 1}};
    } else if (method == "sendMediaGroup") {
      result = json::array({{{"message_id", 1}}});
    }
    res.set_content(json{{"ok", true}, {"result", result}}.dump(), "application/json");
  }
};

FakeBotApi::FakeBotApi(std::string username) : impl(std::make_unique<Impl>()) {
  // The handler and the thread keep this raw pointer, so Impl must outlive both; the destructor
  // joins the thread before Impl is freed.
  Impl* i = impl.get();
  i->username = std::move(username);
  i->server.Post(R"(/bot([^/]*)/(\w+))",
                 [i](const httplib::Request& q, httplib::Response& r) { i->serve(q, r); });
  i->server.set_keep_alive_timeout(1);
  // 64 << 20 is 67108864 bytes, room for large file uploads.
  i->server.set_payload_max_length(64 << 20);
  port = freePort();
  i->thread = std::thread([i, p = port] { i->server.listen("127.0.0.1", p); });
  if (!waitForPort(port, 10)) throw std::runtime_error("fake Bot API did not start");
}

// The flag and the wake-up come first, so that a getUpdates call in its wait returns at once. The
// server is then stopped, which lets listen() return and the thread be joined.
FakeBotApi::~FakeBotApi() {
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->stopping = true;
    impl->changed.notify_all();
  }
  impl->server.stop();
  impl->thread.join();
}

std::string FakeBotApi::url() const {
  return "http://127.0.0.1:" + std::to_string(port);
}

std::string FakeBotApi::env() const {
  return "KR_TG_API=" + url();
}

void FakeBotApi::pushUpdate(json update) {
  std::lock_guard<std::mutex> lock(impl->mu);
  // Overwrites any id the test put in, which keeps the queue in rising order. takeUpdates relies
  // on that when it drops from the front.
  update["update_id"] = impl->nextUpdateId++;
  impl->updates.push_back(std::move(update));
  impl->changed.notify_all();
}

void FakeBotApi::pushText(int64_t chat, const std::string& text, const std::string& username,
                          const std::string& firstName) {
  json from = {{"id", chat}, {"is_bot", false}, {"first_name", firstName}};
  if (!username.empty()) from["username"] = username;
  pushUpdate({{"message",
               {{"message_id", 1},
                {"from", from},
                {"chat", {{"id", chat}, {"type", "private"}}},
                {"date", 1},
                {"text", text}}}});
}

void FakeBotApi::pushGroupText(int64_t groupChat, int64_t from, const std::string& text) {
  pushUpdate({{"message",
               {{"message_id", 1},
                {"from", {{"id", from}, {"is_bot", false}, {"first_name", "Г"}}},
                {"chat", {{"id", groupChat}, {"type", "group"}}},
                {"date", 1},
                {"text", text}}}});
}

void FakeBotApi::refuse(const std::string& method, const std::string& description, int times,
                        int status, int retryAfter) {
  std::lock_guard<std::mutex> lock(impl->mu);
  // Replaces an earlier refusal of the same method, including whatever was left of its count.
  impl->refusals[method] = {description, times, status, retryAfter};
}

void FakeBotApi::refuseChat(int64_t chat, const std::string& description, int status) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->refusedChats[chat] = {description, status};
}

void FakeBotApi::answerRaw(const std::string& method, int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->raw[method] = {status, body};
}

std::vector<TgRecorded> FakeBotApi::calls(const std::string& method) const {
  std::lock_guard<std::mutex> lock(impl->mu);
  std::vector<TgRecorded> out;
  for (const TgRecorded& r : impl->seen) {
    if (method.empty() || r.method == method) out.push_back(r);
  }
  return out;
}

// Returns what has been recorded when the time runs out, which may be fewer than n calls, so the
// caller has to check the size.
std::vector<TgRecorded> FakeBotApi::waitCalls(const std::string& method, size_t n, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    auto got = calls(method);
    if (got.size() >= n || std::chrono::steady_clock::now() > end) return got;
    // calls() takes the mutex itself, so it cannot be held across both steps. A call recorded in
    // between is missed by the wait, and the 50 ms limit makes the loop look again soon.
    std::unique_lock<std::mutex> lock(impl->mu);
    impl->changed.wait_for(lock, std::chrono::milliseconds(50));
  }
}

// Each round tests the whole record again, so a call made before waitFor started also counts. The
// predicate runs on copies without the lock held.
bool FakeBotApi::waitFor(const std::string& method,
                         const std::function<bool(const TgRecorded&)>& pred, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    for (const TgRecorded& r : calls(method)) {
      if (pred(r)) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::unique_lock<std::mutex> lock(impl->mu);
    impl->changed.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void FakeBotApi::clearCalls() {
  std::lock_guard<std::mutex> lock(impl->mu);
  impl->seen.clear();
}

std::vector<std::string> textsTo(const std::vector<TgRecorded>& calls, int64_t chat) {
  std::vector<std::string> out;
  for (const TgRecorded& r : calls) {
    if (r.method != "sendMessage") continue;
    const json& id = r.fields["chat_id"];
    // The chat id may be a number or decimal text, as multipart fields arrive as strings. Every
    // sendMessage passed in is expected to carry one.
    int64_t to = id.is_number() ? id.get<int64_t>() : std::stoll(id.get<std::string>());
    if (to == chat) out.push_back(r.fields.value("text", ""));
  }
  return out;
}

}  // namespace kr::test
